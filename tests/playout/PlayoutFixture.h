#pragma once
// The playlist manager on recording stand-ins for what it drives, a farm of
// real media players whose display links tick only when the test says, a
// manual step scheduler and a host clock that follows it. The host clock
// starts at 100 s and moves with the step scheduler. Main thread.

#include "FakeCueSelection.h"
#include "FakeExternalControl.h"
#include "FakeProgramRenderer.h"
#include "PlayerFarm.h"
#include "RecordingPlayoutServices.h"
#include "RecordingStageSync.h"

#include "audio/AudioEngine.h"
#include "model/MediaType.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceMonitor.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tv::platform {
class UserDefaults;
}

namespace tv::playout::test {

using model::ActiveBuffer;

// A file of the player test media, made by scripts/fixtures.d.
inline QUrl playerFixture(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/player/") + QString::fromUtf8(name));
}

inline model::PlaylistItem cue(const char* name, model::MediaType type, std::optional<double> duration = std::nullopt)
{
    model::PlaylistItem item(QUrl(), QString::fromUtf8(name), type);
    item.duration = duration;
    return item;
}

class PlayoutFixture : public ::testing::Test {
protected:
    static constexpr double kHostStart = 100.0;  // seconds

    PlayoutFixture();
    ~PlayoutFixture() override;

    std::function<double()> hostClock()
    {
        return [this] { return kHostStart + std::chrono::duration<double>(clock.now()).count(); };
    }

    PlayoutServices services();

    PlaylistManager& hub();
    // Destroys the hub made by hub(); the next hub() makes a new one.
    void destroyHub();
    PlaybackEngine& engine() { return hub().playbackEngine(); }
    PlayoutStateMachine& machine() { return hub().playoutStateMachine(); }

    // Sets the list and selects `selected` as the operator would.
    void show(const std::vector<model::PlaylistItem>& items, std::optional<size_t> selected = 0);

    void advance(double seconds) { clock.advance(std::chrono::nanoseconds(std::llround(seconds * 1e9))); }

    tv::test::IsolatedErrorManager errors;
    FakeProgramRenderer renderer;
    RecordingCompositionPlayback composition;
    RecordingSingleOutputRenderer singleOutput;
    FakeCanvasRouting routing;
    FakeSettings settings;
    RecordingProjectFiles projectFiles;
    RecordingStageSync stageSync;
    FakeCompositorEditing compositorEditing;
    FakeCueSelection selection;
    FakeExternalControl externalControl;
    // False: the hub selects through its own cue-list controller.
    bool fakeSelection = true;
    // Changes what the next hub is made with.
    std::function<void(PlayoutServices&)> adjustServices;
    EmptyDeviceList deviceList;
    platform::AudioDeviceMonitor monitor{deviceList, std::chrono::hours(24)};
    std::unique_ptr<platform::UserDefaults> defaults;
    audio::AudioEngine::Services audioServices;
    PlayerFarm farm{hostClock()};
    // Declared after the farm: steps still pending when the test ends hold
    // players, which must go before the farm's audio engine.
    tv::test::ManualStepScheduler clock;

private:
    std::unique_ptr<PlaylistManager> hub_;
};

}  // namespace tv::playout::test
