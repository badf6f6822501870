#pragma once
// The audio backend on real devices, through RtAudio 5: JACK when a JACK
// server runs, else PulseAudio, else ALSA. Every device list is asked
// afresh; RtAudio's device numbers are used only inside one open call,
// because they shift whenever a device comes or goes.
// Under JACK the list comes from a JackDeviceLister (one long-lived JACK
// client), because RtAudio opens and closes a JACK client for every device
// it looks at and libjack can deadlock in jack_client_close when clients
// come and go often; opening a stream still asks RtAudio once. A JACK
// server that is not running lists no device, as with RtAudio, so a
// monitor polling the list sees the server come back.
// Any non-real-time thread; devices() may block while the server answers.

#include "model/Result.h"
#include "platform/AudioBackend.h"

#include <QString>

#include <memory>

namespace tv::platform {

class JackDeviceLister;

class RtAudioBackend final : public AudioBackend {
public:
    enum class Api { jack, pulse, alsa };

    // The first of JACK, PulseAudio and ALSA that lists a device; fails
    // when none does.
    [[nodiscard]] static model::Result<std::unique_ptr<RtAudioBackend>> create();
    // That API, whether or not it lists devices now; fails when this build
    // of RtAudio lacks it.
    [[nodiscard]] static model::Result<std::unique_ptr<RtAudioBackend>> create(Api api);

    [[nodiscard]] Api api() const { return api_; }
    [[nodiscard]] QString apiName() const override;
    [[nodiscard]] model::Result<AudioDeviceList> devices() override;
    [[nodiscard]] model::Result<std::unique_ptr<AudioOutputStream>>
    openOutputStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks) override;

    // For create() only: the key keeps construction in this class.
    class ConstructionKey {
        friend class RtAudioBackend;
        ConstructionKey() = default;
    };
    // `jackLister` is required for Api::jack and unused otherwise.
    RtAudioBackend(ConstructionKey, Api api, std::unique_ptr<JackDeviceLister> jackLister);
    ~RtAudioBackend() override;

    RtAudioBackend(const RtAudioBackend&) = delete;
    RtAudioBackend& operator=(const RtAudioBackend&) = delete;

private:
    const Api api_;
    const std::unique_ptr<JackDeviceLister> jackLister_;
};

}  // namespace tv::platform
