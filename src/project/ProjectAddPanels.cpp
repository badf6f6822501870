// The add-media and import-sequence panels: the choice is turned into cues
// through the cue adder, and the program buffers the panel let stop are
// resumed. Members of ProjectFileManager.

#include "project/CueAdder.h"
#include "project/PanelAdditions.h"
#include "project/ProgramResume.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectPanels.h"

#include <QPointer>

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

}  // namespace tv::project
