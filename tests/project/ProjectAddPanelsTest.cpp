// The add-media and import-sequence panels through the project file
// manager: what a choice of files and folders becomes, and the program
// buffers after the panel.

#include "CueAddFakes.h"
#include "ProjectFakes.h"

#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tv::test {
namespace {

using model::MediaType;

// The tree holds a three-frame EXR sequence, a movie, a still, a folder of two DPX frames plus a
// hidden one, a folder with no frames, and a folder of two PNG frames.
class ProjectAddPanels : public ::testing::Test {
protected:
    ProjectAddPanels()
    {
        for (const char* name : {"shot_0001.exr", "shot_0002.exr", "shot_0003.exr", "clip.mov", "still.png",
                                 "seq/frame_001.dpx", "seq/frame_002.dpx", "seq/.hidden_001.dpx", "plain/notes.txt",
                                 "lone/a_0001.png", "lone/a_0002.png"}) {
            const QString path = folder.filePath(QString::fromLatin1(name));
            QDir().mkpath(QFileInfo(path).path());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // cueAdds and programTransport are replaced with recording objects before the manager is
        // built from these services.
        auto services = world.services(errors.manager());
        services.cueAdds = &adds;
        services.programTransport = &transport;
        manager = std::make_unique<project::ProjectFileManager>(services);
    }
    QUrl url(const char* name) const { return QUrl::fromLocalFile(folder.filePath(QString::fromLatin1(name))); }
    // Returns the media types of the added cues, in the order they were added.
    [[nodiscard]] std::vector<MediaType> kinds() const
    {
        std::vector<MediaType> result;
        for (const auto& cue : adds.list)
            result.push_back(cue.mediaType);
        return result;
    }

    TempFolder folder;
    IsolatedErrorManager errors;
    ProjectWorld world;
    RecordingCueAddHost adds;
    FakeProgramTransport transport;
    std::unique_ptr<project::ProjectFileManager> manager;
};

// Each case queues one panel answer, opens the add-media or import-sequence panel, and checks
// which panel was asked and which cues resulted. The expected order is the order the cues are
// added, which need not be the order the files were chosen.
TEST_F(ProjectAddPanels, ChoicesBecomeNumberedCues)
{
    struct Case {
        const char* what;
        bool importSequences;
        std::vector<const char*> chosen;
        std::vector<MediaType> cues;
    };
    const auto sequence = MediaType::imageSequence;
    const Case cases[] = {
        {"media: frames, a file, a folder of frames, a folder without", false,
         {"clip.mov", "shot_0001.exr", "seq", "shot_0002.exr", "plain"},
         {sequence, MediaType::video, sequence, MediaType::video}},
        {"media: one frame adds its whole sequence", false, {"shot_0002.exr"}, {sequence}},
        {"media: a still", false, {"still.png"}, {MediaType::image}},
        {"import: two frames and an unrelated still add the sequence only", true,
         {"shot_0001.exr", "still.png", "shot_0003.exr"}, {sequence}},
        {"import: a folder of frames", true, {"seq"}, {sequence}},
        {"import: a folder without frames adds nothing", true, {"plain"}, {}},
        {"import: one frame finds its sequence, a still is added as it is", true,
         {"lone/a_0001.png", "clip.mov"}, {sequence, MediaType::video}},
        {"cancelled", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        adds.list.clear();
        std::vector<QUrl> chosen;
        for (const char* name : c.chosen)
            chosen.push_back(url(name));
        // The answer is queued before the panel is shown, and the fake panel returns it.
        world.panels.multipleAnswers.push_back(chosen);
        if (c.importSequences)
            manager->showImportSequencePanel();
        else
            manager->showAddMediaPanel();
        EXPECT_EQ(world.panels.asked.back(), c.importSequences ? u"sequence"_s : u"media"_s);
        EXPECT_EQ(kinds(), c.cues);
        // Cue IDs follow list position, starting at "1".
        for (std::size_t i = 0; i < adds.list.size(); ++i)
            EXPECT_EQ(adds.list[i].cueID, QString::number(i + 1)) << "cues are numbered in order";
        pumpEvents();  // closes the undo group of this turn
    }
}

// The hidden frame is left out, so the sequence has two frames. The duration 2.0 / 24.0 is about
// 0.083 seconds, which gives each frame 1/24 s.
TEST_F(ProjectAddPanels, SequenceTakesItsFramesAndPattern)
{
    world.panels.multipleAnswers.push_back({url("seq")});
    manager->showImportSequencePanel();
    ASSERT_EQ(adds.list.size(), 1U);
    const auto& cue = adds.list.front();
    ASSERT_TRUE(cue.imageSequenceDescriptor.has_value());
    EXPECT_EQ(cue.imageSequenceDescriptor->frameCount, 2) << "the hidden frame is not part of it";
    // value_or(0.0) makes a missing duration fail the comparison instead of throwing.
    EXPECT_DOUBLE_EQ(cue.duration.value_or(0.0), 2.0 / 24.0);
}

// While show mode is locked, adding a plain file does nothing, but importing a sequence still adds
// its cue.
TEST_F(ProjectAddPanels, ShowModeBlocksFilesButNotSequences)
{
    adds.showModeLocked = true;
    world.panels.multipleAnswers.push_back({url("clip.mov")});
    manager->showAddMediaPanel();
    EXPECT_TRUE(adds.list.empty());
    world.panels.multipleAnswers.push_back({url("shot_0001.exr"), url("shot_0002.exr")});
    manager->showImportSequencePanel();
    EXPECT_EQ(kinds(), std::vector<MediaType>{MediaType::imageSequence});
}

// The event pump closes the undo group, so a single undo removes the whole add. The action is
// named after the file's base name, "clip".
TEST_F(ProjectAddPanels, AddIsOneUndoStep)
{
    world.panels.multipleAnswers.push_back({url("clip.mov")});
    manager->showAddMediaPanel();
    pumpEvents();
    ASSERT_EQ(adds.list.size(), 1U);
    EXPECT_EQ(adds.undo.undoActionName(), u"Add Cue (clip)"_s);
    adds.undo.undo();
    EXPECT_TRUE(adds.list.empty());
}

// whileOpen stops buffer a while the panel is up. Whether files are chosen or the panel is
// cancelled, the buffer must be restarted once at 1.5.
TEST_F(ProjectAddPanels, BufferStoppedWhilePanelWasOpenResumesAfterAnyAnswer)
{
    using Buffer = FakeProgramTransport::Buffer;
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "chosen");
        // The transport is reset on each pass, so the rate change counted belongs to this pass
        // only.
        transport.rateChanges.clear();
        transport.slot(Buffer::a) = {7U, 1.5, 1.5};
        world.panels.whileOpen = [this] { transport.slot(Buffer::a).rate = 0.0; };
        world.panels.multipleAnswers.push_back(cancelled ? std::vector<QUrl>{} : std::vector<QUrl>{url("clip.mov")});
        manager->showAddMediaPanel();
        ASSERT_EQ(transport.rateChanges.size(), 1U);
        EXPECT_EQ(transport.rateChanges.front(), std::make_pair(Buffer::a, 1.5));
        pumpEvents();
    }
}

}  // namespace
}  // namespace tv::test
