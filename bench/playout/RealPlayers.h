// Real media players for the playout benchmarks that time what goes on air:
// a null audio device under the master audio engine, no listed audio
// devices, temporary user defaults, and players whose display links tick
// on the steady clock. Main thread only; it outlives the hub it serves.
#pragma once

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/NullAudioBackend.h"
#include "platform/SteadyClockTickSource.h"
#include "platform/UserDefaults.h"
#include "playout/PlayoutServices.h"

#include <chrono>
#include <memory>

namespace tv::bench {

class RealPlayers {
public:
    explicit RealPlayers(double tickRate) : tickRate_(tickRate) {}

    // Off: the players read every file's stream information, as they did
    // before they opened files for playing (for comparison in a benchmark).
    void setOpensForPlayback(bool on) { opensForPlayback_ = on; }
    RealPlayers(const RealPlayers&) = delete;
    RealPlayers& operator=(const RealPlayers&) = delete;

    [[nodiscard]] platform::UserDefaults* defaults() const { return defaults_.get(); }

    // Points the services' audio devices, defaults and player maker here.
    void serve(playout::PlayoutServices& services)
    {
        services.audio.deviceListSource = &devices_;
        services.audio.deviceMonitor = &monitor_;
        services.audio.defaults = defaults_.get();
        services.makePlayer = [this] {
            media::MediaEnginePlayer::Options options;
            options.audioEngine = &audioEngine_;
            options.tickSource = std::make_shared<platform::SteadyClockTickSource>(tickRate_);
            options.decoderOptions.opensForPlayback = opensForPlayback_;
            return media::MediaEnginePlayer::create(std::move(options));
        };
    }

private:
    class NoDevices final : public platform::AudioDeviceListSource {
    public:
        model::Result<platform::AudioDeviceList> devices() override { return platform::AudioDeviceList{}; }
    };

    static audio::MasterAudioEngine::Options engineOptions()
    {
        audio::MasterAudioEngine::Options options;
        options.deviceListPollInterval = std::chrono::milliseconds(0);
        return options;
    }

    double tickRate_;
    bool opensForPlayback_ = true;
    platform::NullAudioBackend backend_{platform::NullAudioBackend::Options{}};
    audio::MasterAudioEngine audioEngine_{backend_, engineOptions()};
    NoDevices devices_;
    platform::AudioDeviceMonitor monitor_{devices_, std::chrono::hours(24)};
    std::unique_ptr<platform::UserDefaults> defaults_ = platform::UserDefaults::temporary();
};

}  // namespace tv::bench
