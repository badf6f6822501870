/*
 * Adapts the playout hub to the stage compositor's host interface. It reads and edits cues in the
 * hub's list, takes cue numbers and recent compositions from the hub's services, and reads and
 * sets canvas size and preset through the canvas routing. It reports hub setting and routing
 * changes to one callback. Every optional service that is absent gives a fixed fallback: cue
 * number "1", a 1×1 canvas, the 1920×1080 preset, or a no-op.
 */
#include "app/HubStageCompositorHost.h"

#include "platform/UserDefaults.h"
#include "playout/CanvasRouting.h"
#include "playout/PlaylistManager.h"
#include "playout/PlaylistService.h"
#include "playout/PlayoutSettings.h"
#include "playout/ProjectFileService.h"
#include "project/ProjectDocumentFile.h"

#include <algorithm>

namespace tv::app {

namespace {

// A new PlaylistService is built on every call, on the hub's defaults or the standard ones.
playout::PlaylistService playlistServiceOf(playout::PlaylistManager& hub)
{
    const auto& services = hub.services();
    return playout::PlaylistService(services.defaults ? *services.defaults : platform::UserDefaults::standard());
}

}  // namespace

HubStageCompositorHost::HubStageCompositorHost(playout::PlaylistManager& hub, std::function<model::AppTheme()> theme)
    : hub_(hub), theme_(std::move(theme))
{
}

HubStageCompositorHost::~HubStageCompositorHost() = default;

// A linear search that returns a copy of the first cue with the ID.
std::optional<model::PlaylistItem> HubStageCompositorHost::item(const QUuid& id)
{
    const auto& items = hub_.items();
    const auto found = std::find_if(items.begin(), items.end(), [&](const auto& cue) { return cue.id == id; });
    return found != items.end() ? std::optional<model::PlaylistItem>(*found) : std::nullopt;
}

bool HubStageCompositorHost::hasItem(const QUuid& id)
{
    const auto& items = hub_.items();
    return std::any_of(items.begin(), items.end(), [&](const auto& cue) { return cue.id == id; });
}

bool HubStageCompositorHost::mirrorComposition(const QUuid& itemID, const model::CompositionTimeline& timeline,
                                               double duration, const std::optional<QString>& name)
{
    // An unknown cue returns false before any edit is made.
    if (!hasItem(itemID))
        return false;
    // Three changes of the list, as three assignments of the cue's fields.
    auto write = [&](const std::function<void(model::PlaylistItem&)>& change) {
        hub_.editItems([&](std::vector<model::PlaylistItem>& items) {
            for (auto& cue : items) {
                if (cue.id == itemID) {
                    change(cue);
                    return;
                }
            }
        });
    };
    // The timeline is copied once into a shared, read-only object that the cue then holds.
    auto shared = std::make_shared<const model::CompositionTimeline>(timeline);
    write([&](model::PlaylistItem& cue) { cue.compositionTimeline = shared; });
    write([&](model::PlaylistItem& cue) { cue.duration = duration; });
    // Without a name, only two edits are made and the cue keeps its name.
    if (name)
        write([&](model::PlaylistItem& cue) { cue.name = *name; });
    return true;
}

QString HubStageCompositorHost::nextCueNumber()
{
    auto* files = hub_.services().projectFiles;
    // Without project files, every new cue is numbered "1".
    return files ? files->nextCueNumber() : QStringLiteral("1");
}

bool HubStageCompositorHost::isCompositorMode() { return hub_.isCompositorMode(); }

bool HubStageCompositorHost::isCompositionOnAir()
{
    // True only when something is on air and its media type is composition.
    const auto onAir = hub_.activeProgramItem();
    return onAir && onAir->mediaType == model::MediaType::composition;
}

std::vector<model::RecentProject> HubStageCompositorHost::loadRecentCompositions()
{
    return playlistServiceOf(hub_).loadRecentCompositions();
}

model::Result<void> HubStageCompositorHost::addRecentComposition(const QUrl& url)
{
    return playlistServiceOf(hub_).addRecentComposition(url);
}

model::Result<model::CompositionProjectData> HubStageCompositorHost::readCompositionDocument(const QString& path)
{
    // Regular files only, size checked before a byte is read: a FIFO or a
    // device cannot block the read, a huge file cannot exhaust memory.
    auto bytes = project::readDocumentFile(path);
    // A read failure is passed on as a failed result. No decoding is tried.
    if (!bytes)
        return model::fail(bytes.error());
    return playout::PlaylistService::decodeCompositionNow(*bytes);
}

int HubStageCompositorHost::canvasWidth()
{
    auto* routing = hub_.services().canvasRouting;
    // Clamped to at least 1, so a zero-size canvas still gives a usable width. The same holds for
    // canvasHeight below.
    return routing ? std::max(routing->effectiveCanvasSize().width(), 1) : 1;
}

int HubStageCompositorHost::canvasHeight()
{
    auto* routing = hub_.services().canvasRouting;
    return routing ? std::max(routing->effectiveCanvasSize().height(), 1) : 1;
}

// The shell's theme setting is not built yet: the compositor draws dark.
model::CanvasResolutionPreset HubStageCompositorHost::canvasResolutionPreset()
{
    auto* routing = hub_.services().canvasRouting;
    // Without routing, the preset reads as 1920×1080.
    return routing ? routing->canvasResolutionPreset() : model::CanvasResolutionPreset::r1920x1080;
}

void HubStageCompositorHost::setCanvasResolutionPreset(model::CanvasResolutionPreset preset)
{
    // Without routing, each setter below changes nothing and reports nothing.
    if (auto* routing = hub_.services().canvasRouting)
        routing->setCanvasResolutionPreset(preset);
}

void HubStageCompositorHost::setCustomCanvasWidth(qint64 pixels)
{
    if (auto* routing = hub_.services().canvasRouting)
        routing->setCustomCanvasWidth(pixels);
}

void HubStageCompositorHost::setCustomCanvasHeight(qint64 pixels)
{
    if (auto* routing = hub_.services().canvasRouting)
        routing->setCustomCanvasHeight(pixels);
}

void HubStageCompositorHost::rebuildCanvasLayout()
{
    // Rebuilds with the routing's current grid columns and rows, so only the canvas size takes
    // effect.
    if (auto* routing = hub_.services().canvasRouting)
        routing->rebuildCanvasLayout(routing->canvasGridColumns(), routing->canvasGridRows());
}

// Without a theme reader, the dark theme is used.
model::AppTheme HubStageCompositorHost::appTheme() { return theme_ ? theme_() : model::AppTheme::darkMode; }

// Each call adds up to two subscriptions that last as long as this host. Repeated calls stack, and
// each callback fires once per subscription.
void HubStageCompositorHost::observeChanges(std::function<void()> onChange)
{
    const auto& services = hub_.services();
    if (services.settings)
        subscriptions_.push_back(services.settings->observeChanges(onChange));
    if (services.canvasRouting)
        subscriptions_.push_back(services.canvasRouting->observeChanges(onChange));
}

}  // namespace tv::app
