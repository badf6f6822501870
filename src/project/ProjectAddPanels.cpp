// The add-media and import-sequence panels: the choice is turned into cues
// through the cue adder, and the program buffers the panel let stop are
// resumed. Members of ProjectFileManager.

#include "project/CueAdder.h"
#include "project/PanelAdditions.h"
#include "project/ProgramResume.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectPanels.h"

#include "diagnostics/ErrorManager.h"
#include "media/ImageSequenceDetector.h"
#include "media/ImportableFile.h"
#include "platform/PoolSerialQueue.h"
#include "project/ProjectHub.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <utility>

namespace tv::project {

void ProjectFileManager::showAddMediaPanel()
{
    showAddPanel(false);
}

void ProjectFileManager::showImportSequencePanel()
{
    showAddPanel(true);
}

void ProjectFileManager::showAddPanel(bool importSequences)
{
    if (!services_.hub || !services_.panels)
        return;
    // Taken before the panel: what played then may be restarted after it.
    const ProgramBuffersRecord record =
        services_.programTransport ? recordProgramBuffers(*services_.programTransport) : ProgramBuffersRecord{};
    QPointer<ProjectFileManager> self(this);
    auto answer = [self, importSequences, record](std::vector<QUrl> chosen) {
        if (self)
            self->finishAddPanel(importSequences, chosen, record);
    };
    if (importSequences)
        services_.panels->chooseSequenceToImport(std::move(answer));
    else
        services_.panels->chooseMediaToAdd(std::move(answer));
}

void ProjectFileManager::finishAddPanel(bool importSequences, const std::vector<QUrl>& chosen,
                                        const ProgramBuffersRecord& record)
{
    if (services_.hub && services_.cueAdds && !chosen.empty()) {
        CueAdder adder(*services_.cueAdds);
        const auto additions = importSequences ? additionsFromSequencePanel(chosen) : additionsFromMediaPanel(chosen);
        for (const PanelAddition& addition : additions) {
            if (addition.sequence)
                adder.addImageSequenceCue(*addition.sequence);
            else
                adder.addCue(addition.file);
        }
    }
    if (services_.programTransport)
        resumeProgramAfterPanel(*services_.programTransport, record);
}

void ProjectFileManager::addCue(const QUrl& url)
{
    if (!services_.hub || !services_.cueAdds)
        return;
    CueAdder(*services_.cueAdds).addCue(url);
}

namespace {

// A drop sorted into what becomes cues and what is refused, and why.
struct SortedDrop {
    std::vector<PanelAddition> additions;
    std::vector<std::pair<QString, QString>> refusals;  // name, why
};

// Folders give their sequences; files are checked, then sorted into
// sequences (300 frames are one cue, not 300) and single files. Touches
// the disk: any thread but the main one.
SortedDrop sortDrop(const QList<QUrl>& urls)
{
    using namespace Qt::Literals::StringLiterals;
    SortedDrop sorted;
    const auto refuse = [&sorted](const QUrl& url, const QString& why) {
        const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
        sorted.refusals.emplace_back(name, why);
    };
    std::vector<model::ImageSequenceDescriptor> sequences;
    std::vector<QUrl> files;
    for (const QUrl& url : urls) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) {
            std::vector<model::ImageSequenceDescriptor> found =
                media::ImageSequenceDetector::scanDirectory(url, CueAdder::kSequenceFrameRate);
            if (found.empty())
                refuse(url, u"it is a folder without an image sequence"_s);
            for (auto& sequence : found)
                sequences.push_back(std::move(sequence));
            continue;
        }
        if (const model::Result<void> importable = media::checkImportableFile(url); !importable) {
            refuse(url, importable.error());
            continue;
        }
        files.push_back(url);
    }
    media::ImageSequenceDetector::Grouping grouping =
        media::ImageSequenceDetector::groupSequences(files, CueAdder::kSequenceFrameRate);
    for (auto& sequence : sequences)
        sorted.additions.push_back({std::move(sequence), {}});
    for (auto& sequence : grouping.sequences)
        sorted.additions.push_back({std::move(sequence), {}});
    for (const QUrl& file : grouping.remainingFiles)
        sorted.additions.push_back({std::nullopt, file});
    return sorted;
}

}  // namespace

void ProjectFileManager::importDroppedFiles(const QList<QUrl>& urls)
{
    if (!services_.hub || !services_.cueAdds || services_.cueAdds->isShowModeLocked())
        return;
    // The folders are listed and the files checked on a worker, one drop
    // after the other: a large folder or a slow disk never holds the cue
    // list, which stays usable until the cues come.
    if (!dropSorting_)
        dropSorting_ = std::make_unique<platform::PoolSerialQueue>(platform::PoolSerialQueue::fileWorkPool());
    QPointer<ProjectFileManager> self(this);
    dropSorting_->async([self, urls] {
        auto sorted = std::make_shared<SortedDrop>(sortDrop(urls));
        QCoreApplication* application = QCoreApplication::instance();
        if (!application)
            return;  // the program is ending
        QMetaObject::invokeMethod(
            application,
            [self, sorted] {
                if (self)
                    self->finishDrop(std::move(sorted->additions), sorted->refusals);
            },
            Qt::QueuedConnection);
    });
}

void ProjectFileManager::finishDrop(std::vector<PanelAddition> additions,
                                    const std::vector<std::pair<QString, QString>>& refusals)
{
    using namespace Qt::Literals::StringLiterals;
    for (const auto& [name, why] : refusals)
        errors().report(u"\"%1\" was not imported: %2."_s.arg(name, why), diagnostics::ErrorSeverity::warning,
                        diagnostics::KnownErrorCategory::general);
    if (!additions.empty())
        addDroppedOneByOne(std::make_shared<std::vector<PanelAddition>>(std::move(additions)), 0);
}

void ProjectFileManager::addDroppedOneByOne(std::shared_ptr<std::vector<PanelAddition>> additions, size_t next)
{
    // One cue per turn: each closes its own undo step, as separate drops would.
    if (next >= additions->size() || !services_.hub || !services_.cueAdds || services_.cueAdds->isShowModeLocked())
        return;
    const PanelAddition& addition = (*additions)[next];
    CueAdder adder(*services_.cueAdds);
    if (addition.sequence)
        adder.addImageSequenceCue(*addition.sequence);
    else
        adder.addCue(addition.file);
    if (next + 1 >= additions->size())
        return;
    QPointer<ProjectFileManager> self(this);
    QTimer::singleShot(0, this, [self, additions = std::move(additions), next] {
        if (self)
            self->addDroppedOneByOne(additions, next + 1);
    });
}

}  // namespace tv::project
