#pragma once
// The audio backend on real devices: JACK when a JACK server runs, else
// PulseAudio, else ALSA through RtAudio 5. Every device list is asked
// afresh; RtAudio's device numbers are used only inside one open call,
// because they shift whenever a device comes or goes.
// JACK goes around RtAudio, whose JACK API opens and closes a client for
// every device it looks at and two more for every stream it opens: the list
// comes from the process's one JackDeviceLister for the server, shared by
// every backend, and a stream is a JackOutputStream, one client of its own.
// A JACK server that is not running lists no device, so a monitor polling
// the list sees the server come back; a server that refuses us is an error.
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
    // of RtAudio lacks it. JACK, on the server libjack picks, never fails:
    // it does not go through RtAudio.
    [[nodiscard]] static model::Result<std::unique_ptr<RtAudioBackend>> create(Api api);
    // JACK on the server named `serverName` (empty: the one libjack picks).
    // A process talks to one JACK server only (see JackDeviceLister).
    [[nodiscard]] static std::unique_ptr<RtAudioBackend> createJack(const QString& serverName);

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
    // `jackLister` (not owned, outlives the backend) is required for
    // Api::jack and unused otherwise.
    RtAudioBackend(ConstructionKey, Api api, JackDeviceLister* jackLister);
    ~RtAudioBackend() override;

    RtAudioBackend(const RtAudioBackend&) = delete;
    RtAudioBackend& operator=(const RtAudioBackend&) = delete;

private:
    [[nodiscard]] model::Result<std::unique_ptr<AudioOutputStream>>
    openJackStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks);
public:
    // JACK through JackInputStream, PulseAudio and ALSA through RtAudio.
    [[nodiscard]] model::Result<std::unique_ptr<AudioInputStream>>
    openInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks) override;
private:
    [[nodiscard]] model::Result<std::unique_ptr<AudioInputStream>>
    openRtAudioInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks);

    const Api api_;
    JackDeviceLister* const jackLister_;
};

}  // namespace tv::platform
