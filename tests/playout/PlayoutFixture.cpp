#include "PlayoutFixture.h"

#include "platform/UserDefaults.h"
#include "playout/PlayoutStateMachine.h"

namespace tv::playout::test {

PlayoutFixture::PlayoutFixture() : defaults(platform::UserDefaults::temporary())
{
    renderer.clock = hostClock();
    audioServices.deviceListSource = &deviceList;
    audioServices.deviceMonitor = &monitor;
    audioServices.defaults = defaults.get();
    audioServices.errorManager = &errors.manager();
}

PlayoutFixture::~PlayoutFixture() = default;

PlayoutServices PlayoutFixture::services()
{
    PlayoutServices s;
    s.renderer = &renderer;
    s.compositionPlayback = &composition;
    // Not owned: the fixture outlives every hub it makes.
    s.singleOutputRenderer = std::shared_ptr<SingleOutputRenderer>(std::shared_ptr<void>(), &singleOutput);
    s.canvasRouting = &routing;
    s.settings = &settings;
    s.projectFiles = &projectFiles;
    s.stageSync = &stageSync;
    s.compositorEditing = &compositorEditing;
    s.cueSelection = fakeSelection ? &selection : nullptr;
    s.externalControl = &externalControl;
    s.scheduler = &clock;
    s.hostClock = hostClock();
    s.makePlayer = [this] { return farm.make(); };
    s.errorManager = &errors.manager();
    s.audio = audioServices;
    if (adjustServices)
        adjustServices(s);
    return s;
}

PlaylistManager& PlayoutFixture::hub()
{
    if (!hub_) {
        hub_ = std::make_unique<PlaylistManager>(services());
        selection.hub = hub_.get();
    }
    return *hub_;
}

void PlayoutFixture::destroyHub()
{
    selection.hub = nullptr;
    hub_.reset();
}

void PlayoutFixture::show(const std::vector<model::PlaylistItem>& items, std::optional<size_t> selected)
{
    hub().setItems(items);
    if (selected)
        selection.selectItem(items[*selected]);
}

}  // namespace tv::playout::test
