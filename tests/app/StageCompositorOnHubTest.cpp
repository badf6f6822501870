// The stage compositor as the application assembles it on the real playout
// hub: the hub's compositor editing is the editing model, edits reach the
// edited cue, a project opened leaves no compositor undo step and brings no
// composition of the show before, and bad composition documents change
// nothing and say why.

#include "app/ProjectFilesAssembly.h"
#include "app/StageCompositorAssembly.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/SessionRecoveryData.h"
#include "platform/UndoManager.h"
#include "playout/PlaylistService.h"
#include "playout/PlayoutFixture.h"
#include "playout/StageCompositorEditing.h"
#include "project/PlatformProjectBookmarks.h"
#include "project/ProjectDocumentFile.h"
#include "project/ProjectFakes.h"
#include "project/ProjectFileManager.h"

#include <QFile>

#include <algorithm>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

// A named timeline with one track holding one layer that ends at timeline time 5, with fresh ids
// on every call.
model::CompositionTimeline oneClipComposition(const QString& name)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = name;
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.timelineOut = 5;
    track.layers.push_back(layer);
    timeline.tracks.push_back(track);
    return timeline;
}

class StageCompositorOnHub : public playout::test::PlayoutFixture {
protected:
    // Installs the real compositor and project file assemblies on the hub's services, with the
    // hub's own project files service cleared.
    StageCompositorOnHub()
    {
        fakeSelection = false;
        adjustServices = [this](playout::PlayoutServices& s) {
            s.projectFiles = nullptr;
            compositor.install(s);
            files.install(s);
        };
    }
    ~StageCompositorOnHub() override { destroyHub(); }

    // Calls hub() first, so the services are installed before the assembly's model is read.
    [[nodiscard]] compositor::StageCompositorViewModel& model()
    {
        (void)hub();
        return *compositor.model();
    }
    [[nodiscard]] project::ProjectFileManager& projectFiles()
    {
        // The hub's project files service is the manager the files assembly installed.
        return *dynamic_cast<project::ProjectFileManager*>(hub().services().projectFiles);
    }
    // True when any history entry's message begins with `prefix`.
    [[nodiscard]] bool logged(const QString& prefix) const
    {
        for (const auto& entry : errors.history()) {
            if (entry.message.startsWith(prefix))
                return true;
        }
        return false;
    }
    // Writes the encoded project to the folder, opens it, and waits for the success line naming
    // that path, since opening finishes asynchronously.
    void openProject(const QString& name, const model::ProjectData& project)
    {
        const auto bytes = tv::playout::PlaylistService::encodeProjectNow(project);
        ASSERT_TRUE(bytes.ok());
        const QString path = folder.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
        file.close();
        projectFiles().openProject(QUrl::fromLocalFile(path));
        ASSERT_TRUE(tv::test::waitUntil([&] { return logged(u"Successfully loaded project from "_s + path); }));
    }
    // One undoable edit named "Edit Layer" that sets the first layer's opacity to 0.25; the
    // timeline needs at least one track with one layer.
    void editOnce()
    {
        model().performEdit(u"Edit Layer"_s, std::nullopt,
                            [&] { model().editableTimeline().tracks[0].layers[0].opacity = 0.25; });
    }

    [[nodiscard]] StageCompositorAssembly::Neighbours compositorNeighbours()
    {
        StageCompositorAssembly::Neighbours n;
        n.scheduler = &clock;
        n.errorManager = &errors.manager();
        return n;
    }
    [[nodiscard]] ProjectFilesAssembly::Neighbours fileNeighbours()
    {
        ProjectFilesAssembly::Neighbours n;
        n.panels = &panels;
        n.bookmarks = &bookmarks;
        n.errorManager = &errors.manager();
        // A callback, so the file manager reaches the compositor's project target when it needs
        // it; `compositor` is declared before `files`, so it exists by then.
        n.compositor = [this] { return compositor.projectTarget(); };
        return n;
    }

    tv::test::TempFolder folder;
    tv::test::ScriptedPanels panels;
    project::PlatformProjectBookmarks bookmarks;
    StageCompositorAssembly compositor{compositorNeighbours()};
    ProjectFilesAssembly files{fileNeighbours()};
};

TEST_F(StageCompositorOnHub, TheHubsCompositorEditingIsTheModelAndEditsReachTheCue)
{
    auto* editing = dynamic_cast<playout::StageCompositorEditing*>(hub().services().compositorEditing);
    ASSERT_NE(editing, nullptr) << "the hub runs with a stand-in compositor";
    // The hub's editing service and the assembly share one model object.
    EXPECT_EQ(&editing->model(), compositor.model());
    model::PlaylistItem cue(QUrl(), u"Opening"_s, model::MediaType::composition);
    cue.id = QUuid::createUuid();
    cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(oneClipComposition(u"Look"_s));
    // The cue goes onto the hub first; after the edit, the hub's copy of the last item must carry
    // the new opacity.
    hub().editItems([&](auto& items) { items.push_back(cue); });
    model().beginEditingItem(cue.id);
    editOnce();
    const auto& mirrored = hub().items().back();
    ASSERT_TRUE(mirrored.compositionTimeline);
    EXPECT_EQ(mirrored.compositionTimeline->tracks[0].layers[0].opacity, 0.25);
    EXPECT_TRUE(editing->canUndo());
    EXPECT_TRUE(editing->isDirty());
}

TEST_F(StageCompositorOnHub, AnOpenedProjectLeavesNoUndoStepNorTheShowBeforesComposition)
{
    // An undoable edit of an earlier show's composition, to see whether opening a project clears
    // it.
    model().setTimeline(oneClipComposition(u"Last night"_s));
    editOnce();
    ASSERT_TRUE(model().undoManager().canUndo());
    const auto stored = oneClipComposition(u"Tonight"_s);
    openProject(u"tonight.tsvq"_s, model::ProjectData(1, {}, {}, {}, stored, {}, {}, {}, {}));
    // Opening replaces the timeline with the project's composition and empties the undo stack.
    EXPECT_EQ(model().timeline(), stored);
    EXPECT_FALSE(model().undoManager().canUndo()) << "undo would bring the show before's composition back";

    editOnce();
    // A project with no composition leaves a timeline named "Untitled Composition", not the one
    // shown before.
    openProject(u"bare.tsvq"_s, model::ProjectData(1, {}, {}, {}, {}, {}, {}, {}, {}));
    EXPECT_EQ(model().timeline().name, u"Untitled Composition"_s) << "the show before's composition would be saved";
    EXPECT_FALSE(model().undoManager().canUndo());
}

TEST_F(StageCompositorOnHub, ARestoredSessionLeavesNoUndoStepNorTheShowBeforesComposition)
{
    model().setTimeline(oneClipComposition(u"Last night"_s));
    editOnce();
    ASSERT_TRUE(model().undoManager().canUndo());
    const auto stored = oneClipComposition(u"Tonight"_s);
    model::SessionRecoveryData data;
    data.timestamp = QDateTime::currentDateTimeUtc();
    data.projectData = model::ProjectData(1, {}, {}, {}, stored, {}, {}, {}, {});
    // The same two checks as for opening a file, this time restoring session recovery data.
    projectFiles().restoreRecoveredSession(data);
    EXPECT_EQ(model().timeline(), stored);
    EXPECT_FALSE(model().undoManager().canUndo()) << "undo would bring the show before's composition back";

    editOnce();
    data.projectData = model::ProjectData(1, {}, {}, {}, {}, {}, {}, {}, {});
    projectFiles().restoreRecoveredSession(data);
    EXPECT_EQ(model().timeline().name, u"Untitled Composition"_s) << "the show before's composition would be saved";
    EXPECT_FALSE(model().undoManager().canUndo());
}

TEST_F(StageCompositorOnHub, BadCompositionDocumentsChangeNothingAndSayWhy)
{
    const auto before = oneClipComposition(u"Kept"_s);
    model().setTimeline(before);
    const QString fifo = folder.filePath(u"pipe.tsvqc"_s);
    // A named pipe is not a regular file, so it can't be read as a document.
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString huge = folder.filePath(u"huge.tsvqc"_s);
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(project::kMaximumDocumentSize + 1));  // sparse: no disk space taken
    }
    // The QFile closes when the lambda returns, so the bytes are on disk before the document is
    // opened.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Four bad documents: a pipe, a file one byte past the size limit, truncated JSON, and JSON
    // whose timeline is a number.
    const QString documents[] = {fifo, huge, write(u"corrupt.tsvqc"_s, "{\"timeline\": {\"tra"),
                                 write(u"mistyped.tsvqc"_s, R"({"timeline": 5})")};
    auto errorEntries = [&] {
        return std::count_if(errors.history().begin(), errors.history().end(),
                             [](const auto& e) { return e.severity == diagnostics::ErrorSeverity::error; });
    };
    for (const QString& path : documents) {
        // Each open must add at least two history entries, exactly one of them with error
        // severity.
        const auto failures = errors.history().size();
        const auto errorsBefore = errorEntries();
        model().openComposition(QUrl::fromLocalFile(path));
        ASSERT_TRUE(tv::test::waitUntil([&] {
            return errors.history().size() >= failures + 2;
        })) << path.toStdString() << " was never reported";
        EXPECT_TRUE(logged(u"[StageCompositor] Failed to load composition: "_s)) << path.toStdString();
        EXPECT_EQ(errorEntries(), errorsBefore + 1) << "the projectLoadFailed entry";
        // A failed load leaves the earlier timeline in place and adds nothing to the recent
        // compositions.
        EXPECT_EQ(model().timeline(), before) << path.toStdString();
        EXPECT_TRUE(model().recentCompositions().empty());
    }
}

}  // namespace
}  // namespace tv::app
