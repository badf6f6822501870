/*
 * Lets the cue metadata loader read a cue from the hub and write one back as a single whole-cue
 * replacement. Such a write is marked as a show change only when the cue's saved form differs. It
 * also routes status text to both the log and the error manager, and forwards the relink request
 * to the hub's project file service, when there is one.
 */
#include "app/HubCueMetadataHost.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectFileService.h"

namespace tv::app {

HubCueMetadataHost::HubCueMetadataHost(playout::PlaylistManager& hub) : hub_(hub) {}

std::optional<model::PlaylistItem> HubCueMetadataHost::item(const QUuid& id) const { return hub_.itemWithID(id); }

void HubCueMetadataHost::writeItem(const model::PlaylistItem& item)
{
    // A thumbnail, or a duration or waveform the document already holds,
    // leaves the show as it was saved.
    bool changesShow = false;
    // Any cue with the same ID that savesAlike does not match turns the write into a show change.
    for (const model::PlaylistItem& cue : hub_.items()) {
        if (cue.id == item.id && !savesAlike(cue, item))
            changesShow = true;
    }
    // Every cue with the matching ID is replaced wholesale. The change kind decides whether the
    // hub treats the edit as altering the show.
    hub_.editItems(
        [&item](std::vector<model::PlaylistItem>& items) {
            for (model::PlaylistItem& cue : items) {
                if (cue.id == item.id)
                    cue = item;
            }
        },
        changesShow ? playout::PlaylistManager::ItemsChange::show : playout::PlaylistManager::ItemsChange::unchanged);
    // The hub keeps its own copy of the selected cue, so that copy is refreshed too. Otherwise the
    // selection would show the old metadata.
    if (const auto& selected = hub_.selectedItem(); selected && selected->id == item.id)
        hub_.setSelectedItem(item);
}

void HubCueMetadataHost::logStatus(const QString& text)
{
    qCInfo(diagnostics::AppLogger::fileIO(), "%s", qUtf8Printable(text));
    // Uses the hub's error manager, else the shared one, and reports at info severity.
    diagnostics::ErrorManager& errors =
        hub_.services().errorManager ? *hub_.services().errorManager : diagnostics::ErrorManager::shared();
    errors.report(text, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
}

void HubCueMetadataHost::batchRelinkFromShowFolder()
{
    // Without a project file service, the relink does nothing.
    if (playout::ProjectFileService* files = hub_.services().projectFiles)
        files->batchRelinkFromShowFolder();
}

}  // namespace tv::app
