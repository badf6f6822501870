/*
 * Lists audio devices and opens output and input streams on one audio system (JACK, PulseAudio or
 * ALSA) through RtAudio, except JACK, which goes through a shared JackDeviceLister and the JACK
 * stream classes. create() tries the systems in preference order and keeps the first whose listing
 * returns at least one device. Each RtAudio listing or opening makes a fresh RtAudio instance,
 * lists its devices with ids assigned over the kept list, and hands that instance to the stream it
 * opens, so the device number matches the instance that produced it. Outputs are matched by id,
 * inputs by uid.
 */
#include "platform/RtAudioBackend.h"

#include "platform/AudioDeviceId.h"
#include "platform/AudioStreamTexts.h"
#include "platform/JackDeviceLister.h"
#include "platform/JackInputStream.h"
#include "platform/JackOutputStream.h"
#include "platform/RtAudioInputStream.h"
#include "platform/RtAudioOutputStream.h"

#include <RtAudio.h>

#include <QStringList>

#include <algorithm>
#include <array>
#include <cassert>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace tv::platform {

namespace {

// %1 is the comma-joined list of the systems tried, each bare or followed by its failure reason in
// parentheses.
const QString kNoAudioSystemText =
    QStringLiteral("No audio system answered with a device (tried %1).");
const QString kApiMissingText = QStringLiteral("This build of RtAudio has no %1 support.");
const QString kListFailedText = QStringLiteral("Could not list the %1 audio devices: %2");

// The order in which create() tries them.
constexpr std::array kApiPreference{RtAudioBackend::Api::jack, RtAudioBackend::Api::pulse,
                                    RtAudioBackend::Api::alsa};

// A device list may shrink between RtAudio's count and its look at one
// device (which then throws); one more pass then sees the new list.
constexpr int kListAttempts = 2;

// The return after the switch covers a value outside the enum; UNSPECIFIED then lets RtAudio pick,
// which makeRtAudio rejects because the picked API differs from UNSPECIFIED.
RtAudio::Api rtApiOf(RtAudioBackend::Api api)
{
    switch (api) {
    case RtAudioBackend::Api::jack: return RtAudio::UNIX_JACK;
    case RtAudioBackend::Api::pulse: return RtAudio::LINUX_PULSE;
    case RtAudioBackend::Api::alsa: return RtAudio::LINUX_ALSA;
    }
    return RtAudio::UNSPECIFIED;
}

QString nameOf(RtAudioBackend::Api api) { return QString::fromStdString(RtAudio::getApiName(rtApiOf(api))); }

// An RtAudio instance on exactly `api`, quiet: its warnings would otherwise
// be printed from whatever thread meets them, the audio thread included.
model::Result<std::unique_ptr<RtAudio>> makeRtAudio(RtAudioBackend::Api api)
{
    try {
        auto rtAudio = std::make_unique<RtAudio>(rtApiOf(api));
        // The constructor may settle on another compiled API than the one asked for; comparing
        // getCurrentApi keeps the instance on exactly `api` and reports the API as missing
        // otherwise.
        if (rtAudio->getCurrentApi() != rtApiOf(api))
            return model::fail(kApiMissingText.arg(nameOf(api)));
        rtAudio->showWarnings(false);
        return rtAudio;
    } catch (const std::exception& error) {
        // A throwing constructor becomes a failure that names the API and the exception text.
        return model::fail(kListFailedText.arg(nameOf(api), exceptionText(error)));
    }
}

// A listed device with the number `rtAudio` gives it now.
struct NumberedDevice {
    // The RtAudio device number, which only the instance that listed it accepts; info.id is the id
    // the rest of the program matches on.
    unsigned int index = 0;
    AudioDeviceInfo info;
};

AudioDeviceInfo deviceInfoFrom(const RtAudio::DeviceInfo& rtInfo, const QString& apiName)
{
    AudioDeviceInfo info;
    info.name = QString::fromStdString(rtInfo.name);
    info.apiName = apiName;
    info.outputChannels = static_cast<int>(rtInfo.outputChannels);
    info.inputChannels = static_cast<int>(rtInfo.inputChannels);
    for (const unsigned int rate : rtInfo.sampleRates)
        info.sampleRates.push_back(static_cast<int>(rate));
    info.preferredSampleRate = static_cast<int>(rtInfo.preferredSampleRate);
    info.isDefaultOutput = rtInfo.isDefaultOutput;
    info.isDefaultInput = rtInfo.isDefaultInput;
    return info;
}

// A single pass from 0 to the device count; any exception from the count or from probing one
// device fails the whole pass. Ids are assigned over the kept list together, then copied back by
// position, so numbered[i] and infos[i] describe the same device.
model::Result<std::vector<NumberedDevice>> listOnce(RtAudio& rtAudio, const QString& apiName)
{
    try {
        std::vector<NumberedDevice> numbered;
        const unsigned int count = rtAudio.getDeviceCount();
        for (unsigned int index = 0; index < count; ++index) {
            const RtAudio::DeviceInfo rtInfo = rtAudio.getDeviceInfo(index);
            // A device that could not be probed (busy, or gone meanwhile)
            // is listed only when it still has a name to show.
            if (!rtInfo.probed && rtInfo.name.empty())
                continue;
            numbered.push_back({index, deviceInfoFrom(rtInfo, apiName)});
        }
        AudioDeviceList infos;
        for (const NumberedDevice& device : numbered)
            infos.push_back(device.info);
        assignAudioDeviceIds(infos);
        for (size_t i = 0; i < numbered.size(); ++i)
            numbered[i].info = infos[i];
        return numbered;
    } catch (const std::exception& error) {
        return model::fail(kListFailedText.arg(apiName, exceptionText(error)));
    }
}

// With kListAttempts at 2, a failed first pass gets exactly one retry; a first pass that succeeds
// is returned without another.
model::Result<std::vector<NumberedDevice>> listRtAudioDevices(RtAudio& rtAudio, const QString& apiName)
{
    auto listed = listOnce(rtAudio, apiName);
    for (int attempt = 1; attempt < kListAttempts && !listed; ++attempt)
        listed = listOnce(rtAudio, apiName);
    return listed;
}

// For a real id this is an exact match or null. For kNoAudioDevice it asks defaultOutputDeviceOf
// over the same infos, then looks that device up again by its id. The pointer points into
// `devices` and lives only as long as that vector.
const NumberedDevice* findOutput(const std::vector<NumberedDevice>& devices, quint32 id)
{
    if (id != kNoAudioDevice) {
        const auto found = std::find_if(devices.begin(), devices.end(),
                                        [id](const NumberedDevice& device) { return device.info.id == id; });
        return found == devices.end() ? nullptr : &*found;
    }
    AudioDeviceList infos;
    for (const NumberedDevice& device : devices)
        infos.push_back(device.info);
    const auto fallback = defaultOutputDeviceOf(infos);
    return fallback ? findOutput(devices, fallback->id) : nullptr;
}

// The input with `uid`; for an empty uid the default input, else the first
// that records.
const AudioDeviceInfo* chooseInput(const AudioDeviceList& devices, const QString& uid)
{
    // Holds the first device that records, returned only when no default input turns up. Example:
    // [A, B default] gives B; [A, C] gives A; a non-empty uid that matches nothing gives null.
    const AudioDeviceInfo* chosen = nullptr;
    for (const AudioDeviceInfo& candidate : devices) {
        if (!candidate.hasInput())
            continue;
        if (!uid.isEmpty()) {
            if (candidate.uid == uid)
                return &candidate;
            continue;
        }
        if (candidate.isDefaultInput)
            return &candidate;
        if (!chosen)
            chosen = &candidate;
    }
    return chosen;
}

}  // namespace

// A system that cannot be created is listed by bare name. One whose listing fails is listed with
// the reason. One that lists no devices is listed by bare name and the next is tried. Example:
// JACK failing to list and PulseAudio returning devices yields the PulseAudio backend.
model::Result<std::unique_ptr<RtAudioBackend>> RtAudioBackend::create()
{
    QStringList tried;
    for (const Api api : kApiPreference) {
        auto backend = create(api);
        if (!backend) {
            tried.append(nameOf(api));
            continue;
        }
        auto devices = (*backend)->devices();
        if (devices && !devices->empty())
            return std::move(*backend);
        // An audio system that refused us says why, beside its name.
        tried.append(devices ? nameOf(api) : QStringLiteral("%1 (%2)").arg(nameOf(api), devices.error()));
    }
    return model::fail(kNoAudioSystemText.arg(tried.join(QStringLiteral(", "))));
}

model::Result<std::unique_ptr<RtAudioBackend>> RtAudioBackend::create(Api api)
{
    // createJack cannot fail, so a JACK backend is always made here; whether JACK answers shows
    // only in its devices().
    if (api == Api::jack)
        return createJack({});
    // The probe instance is dropped at once: it only proves that this build and system offer the
    // API.
    if (auto rtAudio = makeRtAudio(api); !rtAudio)
        return rtAudio.failure();
    return std::make_unique<RtAudioBackend>(ConstructionKey{}, api, nullptr);
}

std::unique_ptr<RtAudioBackend> RtAudioBackend::createJack(const QString& serverName)
{
    return std::make_unique<RtAudioBackend>(ConstructionKey{}, Api::jack, &JackDeviceLister::forServer(serverName));
}

RtAudioBackend::RtAudioBackend(ConstructionKey, Api api, JackDeviceLister* jackLister)
    : api_(api)
    , jackLister_(jackLister)
{
    // A JACK backend lists and opens through its lister, so it must have one.
    assert(api_ != Api::jack || jackLister_);
}

RtAudioBackend::~RtAudioBackend() = default;

QString RtAudioBackend::apiName() const { return nameOf(api_); }

// JACK answers from the shared lister; the others list through a new RtAudio instance on every
// call.
model::Result<AudioDeviceList> RtAudioBackend::devices()
{
    if (api_ == Api::jack)
        return jackLister_->devices();
    auto rtAudio = makeRtAudio(api_);
    if (!rtAudio)
        return rtAudio.failure();
    auto listed = listRtAudioDevices(**rtAudio, apiName());
    if (!listed)
        return listed.failure();
    AudioDeviceList infos;
    for (const NumberedDevice& device : *listed)
        infos.push_back(device.info);
    return infos;
}

model::Result<std::unique_ptr<AudioOutputStream>>
RtAudioBackend::openOutputStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks)
{
    // The request itself is checked before any device is listed, for JACK and RtAudio alike.
    if (auto request = checkStreamRequest(parameters, callbacks); !request)
        return request.failure();
    if (api_ == Api::jack)
        return openJackStream(parameters, std::move(callbacks));
    // The numbers this instance gives are the ones its openStream() takes.
    auto rtAudio = makeRtAudio(api_);
    if (!rtAudio)
        return rtAudio.failure();
    auto listed = listRtAudioDevices(**rtAudio, apiName());
    if (!listed)
        return listed.failure();
    const NumberedDevice* device = findOutput(*listed, parameters.deviceId);
    if (auto checked = checkStreamDevice(parameters, device ? &device->info : nullptr); !checked)
        return checked.failure();
    // A requested rate of 0 means the device's preferred rate, or kDefaultAudioSampleRate when the
    // device reports 0 as preferred.
    int sampleRate = parameters.sampleRate;
    if (sampleRate == 0)
        sampleRate = device->info.preferredSampleRate != 0 ? device->info.preferredSampleRate : kDefaultAudioSampleRate;

    AudioStreamFormat format{device->info, sampleRate, parameters.channelCount, parameters.periodFrames};
    // The instance moves into the stream, because device->index is a number that only this
    // instance's openStream accepts.
    auto stream = RtAudioOutputStream::open(std::move(*rtAudio), device->index, std::move(format),
                                            parameters.clientName, std::move(callbacks));
    if (!stream)
        return stream.failure();
    return std::unique_ptr<AudioOutputStream>(std::move(*stream));
}

model::Result<std::unique_ptr<AudioOutputStream>>
RtAudioBackend::openJackStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks)
{
    auto listed = jackLister_->devices();
    if (!listed)
        return listed.failure();
    // With no id given the lister's default output is used, otherwise the device with that id;
    // either may be empty and is then reported by checkStreamDevice.
    const std::optional<AudioDeviceInfo> device = parameters.deviceId == kNoAudioDevice
                                                      ? defaultOutputDeviceOf(*listed)
                                                      : findAudioDevice(*listed, parameters.deviceId);
    if (auto checked = checkStreamDevice(parameters, device ? &*device : nullptr); !checked)
        return checked.failure();
    // A JACK device plays at the server's rate, the one it lists.
    const int sampleRate = parameters.sampleRate != 0 ? parameters.sampleRate : device->preferredSampleRate;
    AudioStreamFormat format{*device, sampleRate, parameters.channelCount, parameters.periodFrames};
    auto stream = JackOutputStream::open(std::move(format), parameters.clientName, jackLister_->serverName(),
                                         std::move(callbacks));
    if (!stream)
        return stream.failure();
    return std::unique_ptr<AudioOutputStream>(std::move(*stream));
}

model::Result<std::unique_ptr<AudioInputStream>>
RtAudioBackend::openInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks)
{
    if (api_ != Api::jack)
        return openRtAudioInputStream(parameters, std::move(callbacks));
    // On JACK the input is chosen from the lister's devices by uid, then the default input, then
    // the first that records.
    auto listed = jackLister_->devices();
    if (!listed)
        return listed.failure();
    const AudioDeviceInfo* device = chooseInput(*listed, parameters.deviceUid);
    if (!device)
        return model::fail(parameters.deviceUid.isEmpty()
                               ? QStringLiteral("No JACK client records audio.")
                               : QStringLiteral("The audio input \"%1\" is not connected.").arg(parameters.deviceUid));
    // The rate is the listed one, taken as is; the parameters give no rate for input.
    AudioStreamFormat format{*device, device->preferredSampleRate, parameters.channelCount, parameters.periodFrames};
    auto stream = JackInputStream::open(std::move(format), parameters.clientName, jackLister_->serverName(),
                                        std::move(callbacks));
    if (!stream)
        return stream.failure();
    return std::unique_ptr<AudioInputStream>(std::move(*stream));
}

model::Result<std::unique_ptr<AudioInputStream>>
RtAudioBackend::openRtAudioInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks)
{
    // A fresh instance, as for output: the index chosen below belongs to it and the stream takes
    // it.
    auto rtAudio = makeRtAudio(api_);
    if (!rtAudio)
        return rtAudio.failure();
    auto listed = listRtAudioDevices(**rtAudio, apiName());
    if (!listed)
        return listed.failure();
    AudioDeviceList infos;
    for (const NumberedDevice& numbered : *listed)
        infos.push_back(numbered.info);
    // `chosen` points into `infos`, which was built in the same order as *listed.
    const AudioDeviceInfo* chosen = chooseInput(infos, parameters.deviceUid);
    if (!chosen)
        return model::fail(parameters.deviceUid.isEmpty()
                               ? QStringLiteral("No %1 device records audio.").arg(apiName())
                               : QStringLiteral("The audio input \"%1\" is not connected.").arg(parameters.deviceUid));
    // The pointer difference is the position in both lists: chosen at &infos[2] selects
    // (*listed)[2] and its RtAudio number.
    const NumberedDevice& device = (*listed)[std::size_t(chosen - infos.data())];
    // Unlike JACK input, a device that reports 0 as preferred falls back to
    // kDefaultAudioSampleRate.
    const int sampleRate = device.info.preferredSampleRate != 0 ? device.info.preferredSampleRate : kDefaultAudioSampleRate;
    AudioStreamFormat format{device.info, sampleRate, parameters.channelCount, parameters.periodFrames};
    auto stream = RtAudioInputStream::open(std::move(*rtAudio), device.index, std::move(format), parameters.clientName,
                                           std::move(callbacks));
    if (!stream)
        return stream.failure();
    return std::unique_ptr<AudioInputStream>(std::move(*stream));
}


}  // namespace tv::platform
