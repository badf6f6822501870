/*
 * Builds one virtual device description from the options and opens streams on it: output streams
 * go to NullAudioOutputStream over a shared NullAudioDevice, and input streams go to a local class
 * over a shared Inputs record. An input stream adds itself to Inputs::streams when it starts and
 * removes itself when it stops. Each capture runs under Inputs::mutex, either from the stream's
 * own timer thread in real-time clocking or from pumpInput in manual clocking. Opening an output
 * checks the request, the device id and the sample rate; opening an input needs an input source
 * and a connected device.
 */
#include "platform/NullAudioBackend.h"

#include "platform/AudioDeviceId.h"
#include "platform/NullAudioDevice.h"
#include "platform/NullAudioOutputStream.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tv::platform {

const QString NullAudioBackend::kApiName = QStringLiteral("null");
const QString NullAudioBackend::kDeviceName = QStringLiteral("Null Output");

namespace {

const QString kBadSampleRateText = QStringLiteral("The audio device \"%1\" runs at %2 Hz; %3 Hz was asked for.");

// Fills a one-element list so assignAudioDeviceIds can give the device its id and uid as it would
// for any list, then returns that element. The device offers only the configured sample rate, and
// openOutputStream holds streams to it.
AudioDeviceInfo makeDeviceInfo(const NullAudioBackend::Options& options)
{
    AudioDeviceList devices(1);
    AudioDeviceInfo& device = devices.front();
    device.name = NullAudioBackend::kDeviceName;
    device.apiName = NullAudioBackend::kApiName;
    device.outputChannels = options.channelCount;
    device.sampleRates = {options.sampleRate};
    device.preferredSampleRate = options.sampleRate;
    device.isDefaultOutput = true;
    // Input channels and the default-input flag are set only when a source exists, so the device
    // shows as recording only then.
    if (options.inputSource) {
        device.inputChannels = options.channelCount;
        device.isDefaultInput = true;
    }
    assignAudioDeviceIds(devices);
    return device;
}

// Declared ahead because Inputs, defined next, holds pointers to it.
class NullAudioInputStream;

}  // namespace

// The started input streams and their source.
struct NullAudioBackend::Inputs {
    InputSource source;
    // Copied from the clocking option; when true, input streams start no thread and only pumpInput
    // captures.
    bool manual = false;
    std::mutex mutex;  // guards streams; held while a block is captured
    // Non-owning; each stream removes itself in stop(), which close() and the destructor call.
    std::vector<NullAudioInputStream*> streams;
};

namespace {

class NullAudioInputStream final : public AudioInputStream {
public:
    // One contiguous buffer of channelCount × periodFrames floats is cut into per-channel planes,
    // so capturing allocates nothing; e.g. 2 channels of 256 frames gives 512 floats, with plane 1
    // starting at offset 256.
    NullAudioInputStream(std::shared_ptr<NullAudioBackend::Inputs> inputs, AudioStreamFormat format,
                         AudioInputCallbacks callbacks)
        : inputs_(std::move(inputs)), format_(std::move(format)), callbacks_(std::move(callbacks)),
          storage_(std::size_t(format_.channelCount) * std::size_t(format_.periodFrames)),
          planes_(std::size_t(format_.channelCount))
    {
        for (int c = 0; c < format_.channelCount; ++c)
            planes_[std::size_t(c)] = storage_.data() + std::size_t(c) * std::size_t(format_.periodFrames);
    }
    ~NullAudioInputStream() override { close(); }

    model::Result<void> start() override
    {
        if (closed_)
            return model::fail(QStringLiteral("The input stream is closed."));
        // The exchange makes a second start a no-op, so the stream is never listed twice.
        if (running_.exchange(true))
            return {};
        {
            // Registered before any thread starts, so pumpInput can reach it in manual clocking.
            std::lock_guard lock(inputs_->mutex);
            inputs_->streams.push_back(this);
        }
        if (!inputs_->manual)
            clock_ = std::thread([this] { run(); });
        return {};
    }
    model::Result<void> stop() override
    {
        // Clearing running_ first is what ends the loop in run().
        if (!running_.exchange(false))
            return {};
        // Joined before the mutex is taken: run() takes that mutex every period, so joining while
        // holding it could leave the thread waiting on the lock.
        if (clock_.joinable())
            clock_.join();
        std::lock_guard lock(inputs_->mutex);
        std::erase(inputs_->streams, this);
        return {};
    }
    void close() override
    {
        (void)stop();
        // Set after stopping, so any later start() fails.
        closed_ = true;
    }
    bool isRunning() const override { return running_.load(); }
    const AudioStreamFormat& format() const override { return format_; }

    // One block of at most a period; the inputs' mutex is held.
    void capture(int frames)
    {
        // The source fills the planes first, then the callback reads those same planes.
        // openInputStream refuses to open a stream without a source, so one is set here.
        inputs_->source(planes_.data(), format_.channelCount, frames);
        if (callbacks_.capture)
            callbacks_.capture(planes_.data(), format_.channelCount, frames);
    }

private:
    // Deadlines advance by one period from the start time rather than from each wake-up, so sleep
    // overshoot does not add up; e.g. 256 frames at 48000 Hz gives a period of about 5.33 ms.
    // running_ is checked again under the lock, so a stop that lands between waking and locking
    // captures nothing.
    void run()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(double(format_.periodFrames) / format_.sampleRate));
        auto due = Clock::now();
        while (running_.load()) {
            due += period;
            std::this_thread::sleep_until(due);
            std::lock_guard lock(inputs_->mutex);
            if (running_.load())
                capture(format_.periodFrames);
        }
    }

    std::shared_ptr<NullAudioBackend::Inputs> inputs_;
    AudioStreamFormat format_;
    AudioInputCallbacks callbacks_;
    std::vector<float> storage_;
    std::vector<float*> planes_;
    std::atomic<bool> running_{false};
    bool closed_ = false;
    std::thread clock_;
};

}  // namespace

NullAudioBackend::NullAudioBackend() : NullAudioBackend(Options{}) {}

// The manual flag goes both to the device, which governs output pumping, and to Inputs, which
// governs input streams.
NullAudioBackend::NullAudioBackend(Options options)
    : device_(std::make_shared<NullAudioDevice>(makeDeviceInfo(options), options.clocking == Clocking::manual))
    , observer_(std::move(options.outputObserver))
    , inputs_(std::make_shared<Inputs>())
{
    inputs_->source = std::move(options.inputSource);
    inputs_->manual = options.clocking == Clocking::manual;
}

NullAudioBackend::~NullAudioBackend() = default;

model::Result<AudioDeviceList> NullAudioBackend::devices()
{
    // An unplugged device is reported as an empty list rather than as a failure.
    if (!device_->isConnected())
        return AudioDeviceList{};
    return AudioDeviceList{device_->info()};
}

model::Result<std::unique_ptr<AudioOutputStream>>
NullAudioBackend::openOutputStream(const AudioStreamParameters& parameters, AudioStreamCallbacks callbacks)
{
    if (auto request = checkStreamRequest(parameters, callbacks); !request)
        return request.failure();
    const AudioDeviceInfo& device = device_->info();
    // The device counts as listed when it is connected and the request names either no device or
    // its id; otherwise checkStreamDevice receives null and decides the failure.
    const bool listed =
        device_->isConnected() && (parameters.deviceId == kNoAudioDevice || parameters.deviceId == device.id);
    if (auto checked = checkStreamDevice(parameters, listed ? &device : nullptr); !checked)
        return checked.failure();
    // A rate of 0 means the device's rate, and any other value must match it; e.g. on a device set
    // to 48000 Hz, asking for 44100 fails with a message that names both rates.
    const int sampleRate = parameters.sampleRate == 0 ? device.preferredSampleRate : parameters.sampleRate;
    if (sampleRate != device.preferredSampleRate)
        return model::fail(kBadSampleRateText.arg(device.name).arg(device.preferredSampleRate).arg(sampleRate));

    AudioStreamFormat format{device, sampleRate, parameters.channelCount, parameters.periodFrames};
    return std::unique_ptr<AudioOutputStream>(
        std::make_unique<NullAudioOutputStream>(device_, std::move(format), std::move(callbacks), observer_));
}

// The device returns 0 in real-time clocking or for a count below 1.
int NullAudioBackend::pump(int frames) { return device_->pump(frames); }

void NullAudioBackend::setDeviceConnected(bool connected) { device_->setConnected(connected); }

model::Result<std::unique_ptr<AudioInputStream>>
NullAudioBackend::openInputStream(const AudioInputParameters& parameters, AudioInputCallbacks callbacks)
{
    const AudioDeviceInfo& device = device_->info();
    // Both a missing source and an unplugged device get the same refusal.
    if (!inputs_->source || !device_->isConnected())
        return model::fail(QStringLiteral("The null audio device records nothing."));
    // An empty uid accepts the one device; any other uid must match its uid.
    if (!parameters.deviceUid.isEmpty() && parameters.deviceUid != device.uid)
        return model::fail(QStringLiteral("The audio input \"%1\" is not connected.").arg(parameters.deviceUid));
    // Channels must fall within 1 to the device's input channels, and the period must be at least
    // one frame.
    if (parameters.channelCount < 1 || parameters.channelCount > device.inputChannels || parameters.periodFrames < 1)
        return model::fail(QStringLiteral("The null audio device records %1 channels.").arg(device.inputChannels));
    // Input streams take the device's rate; the parameters carry no rate to check.
    AudioStreamFormat format{device, device.preferredSampleRate, parameters.channelCount, parameters.periodFrames};
    return std::unique_ptr<AudioInputStream>(
        std::make_unique<NullAudioInputStream>(inputs_, std::move(format), std::move(callbacks)));
}

int NullAudioBackend::pumpInput(int frames)
{
    // Real-time input streams capture on their own threads, so there is nothing to pump.
    if (!inputs_->manual)
        return 0;
    // The lock is held for the whole pump, so a stream's stop() waits until its blocks are done.
    std::lock_guard lock(inputs_->mutex);
    if (inputs_->streams.empty())
        return 0;
    // Each started stream receives all the frames, in period-sized blocks; e.g. 600 frames with a
    // 256-frame period gives blocks of 256, 256 and 88.
    for (NullAudioInputStream* stream : inputs_->streams) {
        for (int done = 0; done < frames;) {
            const int block = std::min(frames - done, stream->format().periodFrames);
            stream->capture(block);
            done += block;
        }
    }
    return frames;
}

}  // namespace tv::platform
