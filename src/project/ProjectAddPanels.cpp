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
#include "project/ProjectHub.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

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

void ProjectFileManager::importDroppedFiles(const QList<QUrl>& urls)
{
    if (!services_.hub || !services_.cueAdds || services_.cueAdds->isShowModeLocked())
        return;
    using namespace Qt::Literals::StringLiterals;
    const auto refuse = [this](const QUrl& url, const QString& why) {
        const QString name = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.toDisplayString();
        errors().report(u"\"%1\" was not imported: %2."_s.arg(name, why), diagnostics::ErrorSeverity::warning,
                        diagnostics::KnownErrorCategory::general);
    };
    // Folders give their sequences; files are checked, then sorted into
    // sequences (300 frames are one cue, not 300) and single files.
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
    auto additions = std::make_shared<std::vector<PanelAddition>>();
    for (auto& sequence : sequences)
        additions->push_back({std::move(sequence), {}});
    for (auto& sequence : grouping.sequences)
        additions->push_back({std::move(sequence), {}});
    for (const QUrl& file : grouping.remainingFiles)
        additions->push_back({std::nullopt, file});
    addDroppedOneByOne(std::move(additions), 0);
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
