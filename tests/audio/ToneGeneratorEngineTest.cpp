// The tone generator's own output: starting and stopping with its switch,
// moving between devices (and moving the media engine along), coming back
// after its device went away, the reports of every failure with their exact
// texts and retry actions, and shutdown. Driven on null devices pumped by
// the test; one test plays on the JACK server of scripts/test-env.sh.

#include "audio/ToneGeneratorEngine.h"
#include "platform/AudioDeviceId.h"
#include "platform/NDISharedSender.h"
#include "platform/NullAudioBackend.h"
#include "platform/RtAudioBackend.h"

#include "ToneGeneratorTestSupport.h"


#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using namespace std::chrono_literals;
using tv::audio::AudioBufferRef;
using tv::audio::ToneGeneratorEngine;
using tv::diagnostics::ErrorLogEntry;
using tv::diagnostics::ErrorSeverity;
using tv::diagnostics::KnownErrorCategory;
using tv::platform::AudioBackend;
using tv::platform::AudioDeviceList;
using tv::platform::AudioOutputStream;
using tv::platform::AudioStreamCallbacks;
using tv::platform::AudioStreamParameters;
using tv::platform::NullAudioBackend;
using tv::test::peakOf;

namespace {

// Tests ToneGeneratorEngine against NullAudioBackend devices on manual clocking: nothing plays
// until the test calls pump(n), and pump returns how many frames were rendered, so 0 means no
// started stream. TwoOutputBackend puts two such devices behind one backend so moves between
// devices can be seen, while the fixture records what the media engine was asked to select and
// reads reports from an isolated error manager. The generator is driven by setActive followed by
// updateToneState, and a report's retry is exercised by calling its actionHandler directly. The
// last test plays on a real JACK server and counts frames through the shared NDI sender hook.
constexpr double kToneGeneratorEngineRate = 48000.0;

// With an observer, channel 0 of every rendered block is appended to leftChannel, so that vector
// must outlive the backend.
NullAudioBackend::Options manualToneGeneratorEngineClocking(std::vector<float>* leftChannel = nullptr)
{
    NullAudioBackend::Options options;
    options.clocking = NullAudioBackend::Clocking::manual;
    if (leftChannel) {
        options.outputObserver = [leftChannel](const float* const* channels, int, int frameCount) {
            leftChannel->insert(leftChannel->end(), channels[0], channels[0] + frameCount);
        };
    }
    return options;
}

// Two outputs, each a null device of its own, listed under their own names:
// "Desk Speakers" (the default output) and "USB Interface". Each can be
// unlisted, or listed but refuse to open, and counts the streams opened on it.
class TwoOutputBackend final : public AudioBackend {
public:
    // One listed or unlisted device with its own null backend, a refusal text, an open count and a
    // record of its left channel.
    struct Output {
        std::unique_ptr<NullAudioBackend> device;
        QString name;
        bool listed = true;
        QString refusal;  // opening fails with this text when set
        // Counts only opens that got past the listing and refusal checks.
        int opens = 0;
        std::vector<float> left;  // what it played on its first channel
    };

    // Both devices use manual clocking, each recording into its own `left`.
    TwoOutputBackend()
    {
        outputs_[0].name = QStringLiteral("Desk Speakers");
        outputs_[1].name = QStringLiteral("USB Interface");
        for (Output& output : outputs_)
            output.device = std::make_unique<NullAudioBackend>(manualToneGeneratorEngineClocking(&output.left));
    }

    Output& desk() { return outputs_[0]; }
    Output& usb() { return outputs_[1]; }
    // The uid is the API name, a colon and the output name, which the tests see as "null:USB
    // Interface".
    quint32 idOf(const Output& output) const { return tv::platform::audioDeviceIdForUid(uidOf(output)); }

    [[nodiscard]] QString apiName() const override { return NullAudioBackend::kApiName; }

    // Unlisted outputs are left out; ids are filled in by assignAudioDeviceIds after the list is
    // built.
    tv::model::Result<AudioDeviceList> devices() override
    {
        AudioDeviceList list;
        for (const Output& output : outputs_) {
            if (!output.listed)
                continue;
            tv::platform::AudioDeviceInfo info;
            info.name = output.name;
            info.apiName = apiName();
            info.outputChannels = 2;
            info.sampleRates = {48000};
            info.preferredSampleRate = 48000;
            // The desk output is the default by position.
            info.isDefaultOutput = &output == &outputs_[0];
            list.push_back(info);
        }
        tv::platform::assignAudioDeviceIds(list);
        return list;
    }

    // An output matches by its id, or as the default when no device is asked for; an unlisted
    // output never matches, so its id falls through to the "not available" failure.
    tv::model::Result<std::unique_ptr<AudioOutputStream>> openOutputStream(const AudioStreamParameters& parameters,
                                                                           AudioStreamCallbacks callbacks) override
    {
        for (Output& output : outputs_) {
            const bool asked = parameters.deviceId == idOf(output)
                               || (parameters.deviceId == tv::platform::kNoAudioDevice && &output == &outputs_[0]);
            if (!asked || !output.listed)
                continue;
            if (!output.refusal.isEmpty())
                return tv::model::fail(output.refusal);
            ++output.opens;
            AudioStreamParameters onDevice = parameters;
            // The inner null backend knows only its own device, so it is asked for its default
            // rather than the outer id.
            onDevice.deviceId = tv::platform::kNoAudioDevice;
            return output.device->openOutputStream(onDevice, std::move(callbacks));
        }
        return tv::model::fail(QStringLiteral("The audio device %1 is not available.").arg(parameters.deviceId));
    }

private:
    QString uidOf(const Output& output) const { return apiName() + QStringLiteral(":") + output.name; }

    std::array<Output, 2> outputs_;
};

class ToneEngine : public testing::Test {
protected:
    // The front of the history is the newest entry; history()[1] is the one logged before it.
    const ErrorLogEntry& newest() const { return errors.history().front(); }

    // Every generator report has error severity and the audioDeviceDisconnected category; a retry
    // needs both the "Retry Audio" title and a handler, and no retry needs neither.
    void expectReport(const ErrorLogEntry& entry, const QString& title, const QString& message, bool retry)
    {
        EXPECT_EQ(entry.severity, ErrorSeverity::error);
        EXPECT_EQ(entry.category, KnownErrorCategory::audioDeviceDisconnected);
        EXPECT_EQ(entry.title, title);
        EXPECT_EQ(entry.message, message);
        if (retry) {
            EXPECT_EQ(entry.actionTitle, std::optional(QStringLiteral("Retry Audio")));
            EXPECT_TRUE(bool(entry.actionHandler));
        } else {
            EXPECT_EQ(entry.actionTitle, std::nullopt);
            EXPECT_FALSE(bool(entry.actionHandler));
        }
    }

    // A banner of the generator's category, as an earlier failure leaves.
    void showAudioBanner()
    {
        errors.manager().log(ErrorSeverity::error, KnownErrorCategory::audioDeviceDisconnected,
                             QStringLiteral("Earlier"), QStringLiteral("failure"));
        // Tests use this to check that a later successful move or retry clears the banner.
        ASSERT_TRUE(errors.manager().activeBanner());
    }

    tv::test::IsolatedErrorManager errors;
    std::vector<quint32> mediaDevices;  // what the media engine was asked to select
    // Passed as the generator's media hook; tests that pass {} run with no media engine.
    ToneGeneratorEngine::SelectMediaOutputDevice recordMedia = [this](quint32 id) { mediaDevices.push_back(id); };
};

// Renders `frames` frames of a fresh generator with `toneType`, one plane.
std::vector<float> freshRender(AudioBackend& backend, tv::diagnostics::ErrorManager& errors, const QString& toneType,
                               qint64 frames)
{
    // A generator that was never started renders straight into one mono plane, giving the
    // reference for a sweep heard from its first frequency.
    ToneGeneratorEngine generator(backend, {}, errors);
    generator.configure(toneType, -18.0F, QStringLiteral("Stereo"));
    std::vector<float> plane(static_cast<size_t>(frames));
    const AudioBufferRef buffer{plane.data(), 1, frames};
    generator.render(frames, std::span(&buffer, 1), kToneGeneratorEngineRate);
    return plane;
}

}  // namespace

TEST_F(ToneEngine, SoundsWhileActiveAndFallsSilentWhenSwitchedOff)
{
    std::vector<float> played;
    NullAudioBackend backend(manualToneGeneratorEngineClocking(&played));
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    // Construction opens the stream without starting it, so nothing renders.
    EXPECT_EQ(backend.pump(4800), 0);  // made stopped

    generator.setActive(true);
    generator.updateToneState();
    EXPECT_EQ(backend.pump(4800), 4800);
    // 0.126 is a -18 dB level as linear amplitude (10^(-18/20)).
    EXPECT_NEAR(peakOf(played), 0.126F, 0.001F);
    generator.updateToneState();  // already sounding: nothing changes
    EXPECT_EQ(backend.pump(480), 480);

    generator.setActive(false);
    generator.updateToneState();
    EXPECT_EQ(backend.pump(4800), 0);
    // A plain start and stop logs nothing and never selects a media device.
    EXPECT_TRUE(errors.history().empty());
    EXPECT_TRUE(mediaDevices.empty());
}

TEST_F(ToneEngine, StoppingStartsTheSweepAgainFromItsFirstFrequency)
{
    // Both sweep types must restart from their first frequency.
    for (const QString& toneType : {QStringLiteral("Sweep20-20k"), QStringLiteral("Sweep1k-10k")}) {
        SCOPED_TRACE(toneType.toStdString());
        std::vector<float> played;
        NullAudioBackend backend(manualToneGeneratorEngineClocking(&played));
        ToneGeneratorEngine generator(backend, {}, errors.manager());
        generator.configure(toneType, -18.0F, QStringLiteral("Stereo"));
        generator.setActive(true);
        generator.updateToneState();
        ASSERT_EQ(backend.pump(72000), 72000);  // 1.5 s into the sweep
        generator.setActive(false);
        generator.updateToneState();
        generator.setActive(true);
        generator.updateToneState();
        // Only the frames played after the restart are compared.
        played.clear();
        ASSERT_EQ(backend.pump(4800), 4800);
        // The restarted output must match a fresh render sample for sample.
        EXPECT_EQ(played, freshRender(backend, errors.manager(), toneType, 4800));
    }
}

TEST_F(ToneEngine, ADeviceChangeWhileTheToneIsOffOnlyReroutes)
{
    TwoOutputBackend backend;
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    // Construction opens the default output once.
    ASSERT_EQ(backend.desk().opens, 1);
    const quint32 usb = backend.idOf(backend.usb());

    generator.setOutputDevice(usb);
    EXPECT_EQ(generator.currentOutputDeviceID(), usb);
    EXPECT_EQ(generator.currentOutputDeviceUID(), std::optional(QStringLiteral("null:USB Interface")));
    // The media engine is moved even while the tone is off.
    EXPECT_EQ(mediaDevices, std::vector<quint32>{usb});
    EXPECT_EQ(backend.usb().opens, 1);
    EXPECT_EQ(backend.usb().device->pump(4800), 0);  // open, not started
    EXPECT_EQ(backend.desk().device->pump(4800), 0);
    EXPECT_TRUE(errors.history().empty());

    generator.setActive(true);
    generator.updateToneState();
    // Starting now sounds only on the USB device.
    EXPECT_EQ(backend.usb().device->pump(4800), 4800);
    EXPECT_EQ(backend.desk().device->pump(4800), 0);
}

TEST_F(ToneEngine, ADeviceChangeWhileSoundingTakesTheToneAlongAndClearsTheBanner)
{
    TwoOutputBackend backend;
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    generator.setActive(true);
    generator.updateToneState();
    ASSERT_EQ(backend.desk().device->pump(480), 480);
    // The banner is raised while the tone is already sounding on the desk.
    showAudioBanner();

    const quint32 usb = backend.idOf(backend.usb());
    generator.setOutputDevice(usb);
    EXPECT_EQ(backend.usb().device->pump(4800), 4800);
    // The old device no longer plays.
    EXPECT_EQ(backend.desk().device->pump(4800), 0);
    EXPECT_NEAR(peakOf(backend.usb().left), 0.126F, 0.001F);
    EXPECT_EQ(mediaDevices, std::vector<quint32>{usb});
    EXPECT_FALSE(errors.manager().activeBanner());
}

TEST_F(ToneEngine, RoutingToADeviceThatIsNotListedIsReportedAndChangesNothing)
{
    TwoOutputBackend backend;
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    generator.setActive(true);
    generator.updateToneState();

    // 12345 is not the id of any listed output.
    generator.setOutputDevice(12345);
    ASSERT_EQ(errors.history().size(), 1);
    expectReport(newest(), QStringLiteral("Audio Output Device Change Failed"),
                 QStringLiteral("Could not route the tone generator to audio device 12345 (error 560227702)."),
                 false);
    // The ID stays 0, as it was at construction on the default output.
    EXPECT_EQ(generator.currentOutputDeviceID(), 0U);
    EXPECT_TRUE(mediaDevices.empty());
    // Rebuilt on the device it had, and sounding again.
    EXPECT_EQ(backend.desk().opens, 2);
    EXPECT_EQ(backend.desk().device->pump(480), 480);
}

TEST_F(ToneEngine, AFailedStartOnTheNewDeviceIsReportedWithARetryThatCompletesTheMove)
{
    TwoOutputBackend backend;
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    generator.setActive(true);
    generator.updateToneState();
    // Only the USB output refuses, so the move fails at the start and not at routing.
    backend.usb().refusal = QStringLiteral("The audio device \"USB Interface\" is busy.");
    const quint32 usb = backend.idOf(backend.usb());

    generator.setOutputDevice(usb);
    // Two entries: a format report first, then the disconnect report with the retry, which is
    // newest.
    ASSERT_EQ(errors.history().size(), 2);
    expectReport(errors.history()[1], QStringLiteral("Audio Format Error"),
                 QStringLiteral("Could not construct a valid audio format for the tone generator engine."), false);
    expectReport(newest(), QStringLiteral("Audio Device Disconnected"),
                 QStringLiteral("Failed to restart audio engine on new output device: "
                                "The audio device \"USB Interface\" is busy."),
                 true);
    EXPECT_EQ(generator.currentOutputDeviceID(), usb);  // routed; only the start failed
    EXPECT_EQ(mediaDevices, std::vector<quint32>{usb});
    // The desk stream is gone after the move, even though the start failed.
    EXPECT_EQ(backend.desk().device->pump(480), 0);

    backend.usb().refusal.clear();
    // With the refusal cleared, the retry starts the tone on USB, clears the banner and adds no
    // entry.
    newest().actionHandler();
    EXPECT_EQ(backend.usb().device->pump(480), 480);
    EXPECT_FALSE(errors.manager().activeBanner());
    EXPECT_EQ(errors.history().size(), 2);
}

TEST_F(ToneEngine, AFailedStartIsReportedAndItsRetryStartsTheTone)
{
    NullAudioBackend backend(manualToneGeneratorEngineClocking());
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    // The device is lost after construction, so the first start fails.
    backend.setDeviceConnected(false);

    generator.setActive(true);
    generator.updateToneState();
    ASSERT_EQ(errors.history().size(), 1);
    expectReport(newest(), QStringLiteral("Audio Engine Failed to Start"),
                 QStringLiteral("ToneGeneratorEngine could not start: The null audio output is not connected."), true);
    // The switch stays on after the failure, which the retry relies on to start the tone.
    EXPECT_TRUE(generator.isActive());

    backend.setDeviceConnected(true);
    newest().actionHandler();
    EXPECT_EQ(backend.pump(480), 480);
    EXPECT_FALSE(errors.manager().activeBanner());
    // A successful retry adds no entry.
    EXPECT_EQ(errors.history().size(), 1);
}

TEST_F(ToneEngine, ALostDeviceIsReportedAndRetryRestartsTheToneWhenItIsBack)
{
    NullAudioBackend backend(manualToneGeneratorEngineClocking());
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    generator.setActive(true);
    generator.updateToneState();
    ASSERT_EQ(backend.pump(480), 480);

    backend.setDeviceConnected(false);
    // The loss is noticed asynchronously, so the test waits for both entries, then pumps events a
    // little longer to be sure no third one follows.
    ASSERT_TRUE(tv::test::waitUntil([&] { return errors.history().size() >= 2; }));
    tv::test::pumpEvents(20ms);
    ASSERT_EQ(errors.history().size(), 2);
    expectReport(errors.history()[1], QStringLiteral("Audio Format Error"),
                 QStringLiteral("Could not construct a valid audio format for the tone generator engine."), false);
    expectReport(newest(), QStringLiteral("Audio Device Disconnected"),
                 QStringLiteral("Audio device disconnected or failed to restart: No audio output device is available."),
                 true);

    backend.setDeviceConnected(true);
    newest().actionHandler();
    EXPECT_EQ(backend.pump(480), 480);
    EXPECT_FALSE(errors.manager().activeBanner());
}

TEST_F(ToneEngine, ALostDeviceIsNotHeardWhileTheToneIsOff)
{
    NullAudioBackend backend(manualToneGeneratorEngineClocking());
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    generator.setActive(true);
    generator.updateToneState();
    // Switched off after the loss: the queued restart finds nothing to do.
    backend.setDeviceConnected(false);
    generator.setActive(false);
    generator.updateToneState();
    // Gives the queued restart time to run and find the tone off.
    tv::test::pumpEvents(50ms);
    EXPECT_TRUE(errors.history().empty());
}

TEST_F(ToneEngine, SyncUsesThePreferredDeviceWhileListedAndElseTheDefault)
{
    TwoOutputBackend backend;
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    const quint32 desk = backend.idOf(backend.desk());
    const quint32 usb = backend.idOf(backend.usb());

    generator.syncToPreferredDevice(usb);
    EXPECT_EQ(generator.currentOutputDeviceID(), usb);
    EXPECT_EQ(generator.currentOutputDeviceUID(), std::optional(QStringLiteral("null:USB Interface")));
    generator.syncToPreferredDevice(usb);  // already there
    // A second sync to the same device does not call the media engine again.
    EXPECT_EQ(mediaDevices, std::vector<quint32>{usb});

    backend.usb().listed = false;
    // USB is no longer listed, so the sync falls back to the default desk and moves the media
    // engine with it.
    generator.syncToPreferredDevice(usb);
    EXPECT_EQ(generator.currentOutputDeviceID(), desk);
    EXPECT_EQ(generator.currentOutputDeviceUID(), std::optional(QStringLiteral("null:Desk Speakers")));
    EXPECT_EQ(mediaDevices, (std::vector<quint32>{usb, desk}));

    backend.usb().listed = true;
    generator.syncToPreferredDevice(0);  // no preference: the default
    EXPECT_EQ(generator.currentOutputDeviceID(), desk);
    // The default is already in use, so the media engine is not called again.
    EXPECT_EQ(mediaDevices, (std::vector<quint32>{usb, desk}));

    // Nothing to play on: nothing happens.
    backend.desk().listed = false;
    backend.usb().listed = false;
    generator.syncToPreferredDevice(usb);
    EXPECT_EQ(generator.currentOutputDeviceID(), desk);
    // With no listed output, the device, the media selection and the error log all stay as they
    // were.
    EXPECT_EQ(mediaDevices.size(), 2U);
    EXPECT_TRUE(errors.history().empty());
}

TEST_F(ToneEngine, ShutdownStopsForGood)
{
    NullAudioBackend backend(manualToneGeneratorEngineClocking());
    ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
    generator.setActive(true);
    generator.updateToneState();
    ASSERT_EQ(backend.pump(480), 480);

    generator.shutdown();
    // Shutdown also turns the switch off.
    EXPECT_FALSE(generator.isActive());
    EXPECT_EQ(backend.pump(480), 0);

    generator.setActive(true);
    // After shutdown, switching on, syncing and restarting start nothing.
    generator.updateToneState();
    generator.syncToPreferredDevice(0);
    generator.restart();
    EXPECT_EQ(backend.pump(480), 0);
    backend.setDeviceConnected(false);
    // A later device loss reports nothing either.
    tv::test::pumpEvents(50ms);
    EXPECT_TRUE(errors.history().empty());
    EXPECT_TRUE(mediaDevices.empty());
}

TEST_F(ToneEngine, ARetryOutlivingTheGeneratorDoesNothing)
{
    NullAudioBackend backend(manualToneGeneratorEngineClocking());
    std::function<void()> retry;
    {
        ToneGeneratorEngine generator(backend, recordMedia, errors.manager());
        backend.setDeviceConnected(false);
        generator.setActive(true);
        generator.updateToneState();
        ASSERT_EQ(errors.history().size(), 1);
        // The handler is copied out so it can be called after the generator is destroyed.
        retry = newest().actionHandler;
    }
    backend.setDeviceConnected(true);
    retry();
    // The outlived retry starts no stream.
    EXPECT_EQ(backend.pump(480), 0);
}

// ---- on the JACK server --------------------------------------------------------

namespace {


// Counts what the generator mirrors from JACK's real-time thread.
class CountingNDISender {
public:
    // Registers this object and its send function as the shared NDI sender for its lifetime;
    // copying is deleted because the registration holds this pointer.
    CountingNDISender() { tv::platform::publishNDISharedSender(this, &CountingNDISender::send); }
    ~CountingNDISender() { tv::platform::withdrawNDISharedSender(); }
    CountingNDISender(const CountingNDISender&) = delete;
    CountingNDISender& operator=(const CountingNDISender&) = delete;

    // Atomic because send runs on JACK's real-time thread while the test reads from its own
    // thread.
    std::atomic<std::int64_t> frames{0};
    std::atomic<int> sampleRate{0};
    std::atomic<int> channelCount{0};
    std::atomic<float> peak{0.0F};

private:
    static void send(void* sender, const tv::platform::NDIAudioFrameInterleaved32f* frame)
    {
        auto* self = static_cast<CountingNDISender*>(sender);
        float peak = self->peak.load();
        // The running peak covers every interleaved sample, sampleCount × channelCount of them.
        for (qint64 i = 0; i < qint64(frame->sampleCount) * frame->channelCount; ++i)
            peak = std::max(peak, std::abs(frame->data[i]));
        self->peak.store(peak);
        self->sampleRate.store(frame->sampleRate);
        self->channelCount.store(frame->channelCount);
        // Frames are counted per channel, so stereo counts each frame once.
        self->frames.fetch_add(frame->sampleCount);
    }
};

}  // namespace

TEST(ToneGeneratorJack, PlaysOnTheServersDefaultOutputAndStopsWhenSwitchedOff)
{
    auto backend = tv::platform::RtAudioBackend::create(tv::platform::RtAudioBackend::Api::jack);
    ASSERT_TRUE(backend) << backend.error().toStdString();
    auto devices = (*backend)->devices();
    ASSERT_TRUE(devices) << devices.error().toStdString();
    // An empty list means no server answered: that fails when the test environment says a server
    // should be up, and skips otherwise.
    if (devices->empty()) {
        if (tv::test::jackServerExpected())
            FAIL() << "The test services' JACK server lists no device.";
        GTEST_SKIP() << "No JACK server answers; run the tests under scripts/test-env.sh.";
    }

    tv::test::IsolatedErrorManager errors;
    CountingNDISender sender;
    {
        // The inner scope destroys the generator before the final checks, while the sender
        // outlives it.
        ToneGeneratorEngine generator(**backend, {}, errors.manager());
        generator.configure(QStringLiteral("1kHz"), -6.0F, QStringLiteral("Stereo"));
        generator.setActive(true);
        generator.updateToneState();
        // 24000 frames is half a second at 48 kHz, allowed up to 10 s to arrive.
        EXPECT_TRUE(tv::test::waitUntil([&] { return sender.frames.load() >= 24000; }, 10s))
            << sender.frames.load() << " frames rendered";

        generator.setActive(false);
        generator.updateToneState();
        const std::int64_t afterStop = sender.frames.load();
        tv::test::pumpEvents(100ms);
        // No frame may arrive in the 100 ms after the stop.
        EXPECT_EQ(sender.frames.load(), afterStop);
    }
    EXPECT_EQ(sender.sampleRate.load(), 48000);
    EXPECT_EQ(sender.channelCount.load(), 2);
    // -6 dB is 0.501 as linear amplitude (10^(-6/20)).
    EXPECT_NEAR(sender.peak.load(), 0.501F, 0.002F);
    // Any logged error fails the test and shows its text.
    for (const ErrorLogEntry& entry : errors.history())
        ADD_FAILURE() << entry.title.toStdString() << ": " << entry.message.toStdString();
}
