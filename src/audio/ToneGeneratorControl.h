#pragma once
// What the master audio settings push into the line-up tone generator: the
// tone settings, the preferred output device and the on/off switch, and the
// final shutdown. ToneGeneratorEngine implements it; tests of the master
// settings may record the calls instead. Main thread only.

#include <QString>
#include <QtGlobal>

#include <optional>

namespace tv::audio {

class ToneGeneratorControl {
public:
    virtual ~ToneGeneratorControl() = default;

    // Tone type ("1kHz", "Sweep20-20k", "PinkNoise", ...), level in dBFS and
    // channel mode ("Stereo", "Left", "Right" or "Alternating"). Takes effect
    // on the next rendered block, also while the tone plays.
    virtual void configure(const QString& toneType, float levelDBFS, const QString& channelMode) = 0;
    // Routes to `deviceID` while the system lists it, else to the system's
    // default output; moving the tone moves the media audio engine too.
    // 0 means no preference.
    virtual void syncToPreferredDevice(quint32 deviceID) = 0;
    // Whether the tone should sound; applied by updateToneState().
    virtual void setActive(bool active) = 0;
    [[nodiscard]] virtual bool isActive() const = 0;
    // Starts or stops the tone to match isActive().
    virtual void updateToneState() = 0;
    // Stops everything for good, at application termination.
    virtual void shutdown() = 0;
    // The unique id of the output device the generator, and with it the
    // media audio engine, plays through now; none before one was chosen or
    // when the system does not list it. Players without a device of their
    // own follow it.
    [[nodiscard]] virtual std::optional<QString> currentOutputDeviceUID() const { return std::nullopt; }

protected:
    ToneGeneratorControl() = default;
    ToneGeneratorControl(const ToneGeneratorControl&) = default;
    ToneGeneratorControl& operator=(const ToneGeneratorControl&) = default;
};

}  // namespace tv::audio
