// Real audio through the backend into the JACK server that
// scripts/test-env.sh starts (dummy driver, 48 kHz, 512-frame periods).

#include "platform/RtAudioBackend.h"

#include "platform/AudioDeviceId.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/JackClient.h"

#include "support/RefusingJackServer.h"
#include "support/TestSupport.h"

#include <jack/jack.h>

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace tv::platform;
using namespace std::chrono_literals;

namespace {

// The rate of the test server. A stream that asks for another rate is refused, as the refusal test
// checks.
constexpr int kJackRate = 48000;
// At 48 kHz one period of this tone is 48 samples, which is what the pitch check measures.
constexpr double kToneHz = 1000.0;
constexpr float kToneAmplitude = 0.5f;

// A sine on every channel; state touched only on the render thread.
struct SineSource {
    // The phase in radians, carried from block to block so that the sine runs on without a jump.
    double phase = 0.0;
    // The counters are atomics because the render thread writes them and the test thread reads
    // them.
    std::atomic<std::int64_t> frames{0};
    std::atomic<int> calls{0};
    std::atomic<int> wrongSizedBlocks{0};
    std::atomic<std::int64_t> discontinuities{0};
    // It starts at 0, so a first block that does not begin at sample time 0 also counts as a
    // discontinuity.
    std::int64_t expectedTime = 0;
    int periodFrames = 0;  // set before start

    AudioRenderCallback callback()
    {
        return [this](float* const* channels, int channelCount, int frameCount, const AudioRenderTime& time) {
            if (frameCount != periodFrames)
                wrongSizedBlocks.fetch_add(1);
            // Each block must begin where the previous one ended; otherwise the stream skipped or
            // repeated samples.
            if (time.sampleTime != expectedTime)
                discontinuities.fetch_add(1);
            expectedTime = time.sampleTime + frameCount;
            // At 48 kHz this is 2π·1000/48000 ≈ 0.131 rad per sample.
            const double step = 2.0 * std::numbers::pi * kToneHz / time.sampleRate;
            for (int i = 0; i < frameCount; ++i) {
                const auto sample = float(kToneAmplitude * std::sin(phase));
                for (int c = 0; c < channelCount; ++c)
                    channels[c][i] = sample;
                // Wrapping the phase into one turn keeps it small, so the precision of sin does
                // not drift over a long run.
                phase = std::fmod(phase + step, 2.0 * std::numbers::pi);
            }
            frames.fetch_add(frameCount);
            calls.fetch_add(1);
        };
    }
};


class RtAudioJack : public testing::Test {
protected:
    void SetUp() override
    {
        auto backend = RtAudioBackend::create(RtAudioBackend::Api::jack);
        // Creation can fail, and the error text is printed with the failure.
        ASSERT_TRUE(backend) << backend.error().toStdString();
        backend_ = std::move(*backend);
        auto devices = backend_->devices();
        ASSERT_TRUE(devices) << devices.error().toStdString();
        // An empty list means no server answered. When the harness says a server is expected, that
        // is a failure; otherwise the test is skipped.
        if (devices->empty()) {
            if (tv::test::jackServerExpected())
                FAIL() << "The test services' JACK server lists no device.";
            GTEST_SKIP() << "No JACK server answers; run the tests under scripts/test-env.sh.";
        }
    }

    // It asks the backend again on each call, so it sees clients opened or closed since SetUp. A
    // failed listing reads as "not found".
    std::optional<AudioDeviceInfo> deviceNamed(const QString& name)
    {
        auto devices = backend_->devices();
        if (!devices)
            return std::nullopt;
        for (const AudioDeviceInfo& device : *devices) {
            if (device.name == name)
                return device;
        }
        return std::nullopt;
    }

    // Only the rate and the client name are set. The stream test shows that the remaining defaults
    // land on the "system" device with 2 channels and 512-frame periods.
    AudioStreamParameters parameters(const char* clientName)
    {
        AudioStreamParameters parameters;
        parameters.sampleRate = kJackRate;
        parameters.clientName = QString::fromUtf8(clientName);
        return parameters;
    }

    std::unique_ptr<RtAudioBackend> backend_;
};

// The test's one JACK client of its own: records the first output port of
// a stream's client from its first non-silent sample on.
class JackRecorder {
public:
    // The capacity fixes the recording length, and the buffer is sized up front so that process()
    // never allocates.
    explicit JackRecorder(size_t capacity) : samples_(capacity) {}

    // Returns an empty text on success.
    std::string start(const std::string& sourceClient)
    {
        // Only the client handle from the result is kept. An empty handle means the client could
        // not be opened.
        client_ = tv::platform::openJackClient(QStringLiteral("tv-recorder"), {}).client;
        if (!client_)
            return "the recorder could not become a JACK client";
        input_ = jack_port_register(client_.get(), "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        // The port and the process callback are set up before activation, and the connection is
        // made after it.
        if (input_ == nullptr || jack_set_process_callback(client_.get(), &JackRecorder::process, this) != 0 ||
            !tv::platform::activateJackClient(client_.get()))
            return "the recorder could not start";
        // The stream's client is found by the name it was opened with.
        const std::vector<std::string> sources =
            tv::platform::jackAudioPortsOf(client_.get(), sourceClient, JackPortIsOutput);
        if (sources.empty())
            return "no JACK client named " + sourceClient + " has an output port";
        // Only the first output port is connected. SineSource writes the same sample to every
        // channel, so one channel is enough.
        if (jack_connect(client_.get(), sources.front().c_str(), jack_port_name(input_)) != 0)
            return "could not connect " + sources.front();
        return {};
    }

    // The test thread polls this while process() fills the buffer on the server's thread.
    [[nodiscard]] bool full() const { return written_.load() >= samples_.size(); }
    [[nodiscard]] const std::vector<float>& samples() const { return samples_; }

private:
    // This runs on the JACK process thread. It is the only writer of written_, so a plain load and
    // a store, with no read-modify-write, are enough.
    static int process(jack_nframes_t frames, void* self)
    {
        auto* recorder = static_cast<JackRecorder*>(self);
        const auto* input = static_cast<const float*>(jack_port_get_buffer(recorder->input_, frames));
        size_t at = recorder->written_.load();
        for (jack_nframes_t i = 0; i < frames && at < recorder->samples_.size(); ++i) {
            if (at == 0 && input[i] == 0.0f)
                continue;  // before the connection, or the stream's first silence
            recorder->samples_[at++] = input[i];
        }
        // The count is stored after the samples are written, so once full() reads the capacity
        // every sample is in place.
        recorder->written_.store(at);
        return 0;
    }

    std::vector<float> samples_;
    std::atomic<size_t> written_{0};
    jack_port_t* input_ = nullptr;
    tv::platform::JackClientHandle client_;  // last: closes first, stopping process()
};

}  // namespace

TEST_F(RtAudioJack, PrefersJackWhenAServerRuns)
{
    // With no API given, create() picks one itself, and with a server running it must pick JACK.
    auto chosen = RtAudioBackend::create();
    ASSERT_TRUE(chosen) << chosen.error().toStdString();
    EXPECT_EQ((*chosen)->api(), RtAudioBackend::Api::jack);
    EXPECT_EQ((*chosen)->apiName(), QStringLiteral("jack"));
}

TEST_F(RtAudioJack, ListsTheServersSystemPortsAsTheDefaultDevice)
{
    const auto system = deviceNamed(QStringLiteral("system"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->uid, QStringLiteral("jack:system"));
    // The id comes from the uid, so the same device keeps the same id across listings.
    EXPECT_EQ(system->id, audioDeviceIdForUid(u"jack:system"));
    EXPECT_EQ(system->apiName, QStringLiteral("jack"));
    EXPECT_GE(system->outputChannels, 2);
    EXPECT_GE(system->inputChannels, 2);
    EXPECT_EQ(system->preferredSampleRate, kJackRate);
    auto byDefault = backend_->defaultOutputDevice();
    ASSERT_TRUE(byDefault) << byDefault.error().toStdString();
    EXPECT_EQ(byDefault->id, system->id);
}

TEST_F(RtAudioJack, StreamsASineAtTheServerRateAndItCanBeRecordedBack)
{
    SineSource sine;
    auto stream = backend_->openOutputStream(parameters("tv-sine"), {sine.callback(), {}, {}});
    ASSERT_TRUE(stream) << stream.error().toStdString();
    const AudioStreamFormat& format = (*stream)->format();
    EXPECT_EQ(format.device.name, QStringLiteral("system"));
    EXPECT_EQ(format.sampleRate, kJackRate);
    EXPECT_EQ(format.channelCount, 2);
    EXPECT_EQ(format.periodFrames, 512);
    sine.periodFrames = format.periodFrames;

    ASSERT_TRUE((*stream)->start());
    EXPECT_TRUE((*stream)->isRunning());
    // kJackRate / 4 = 12000 samples, a quarter second, which is about 250 periods of the tone.
    JackRecorder recorder(size_t(kJackRate / 4));
    // The recorder starts after the stream, so the tv-sine client and its output port already
    // exist to connect to.
    ASSERT_EQ(recorder.start("tv-sine"), "");
    // The call count in the message tells a stream that never rendered apart from a recording that
    // never filled.
    ASSERT_TRUE(tv::test::waitUntil([&] { return recorder.full(); }, 10s)) << sine.calls.load() << " calls";
    ASSERT_TRUE((*stream)->stop());
    EXPECT_FALSE((*stream)->isRunning());
    EXPECT_EQ(sine.wrongSizedBlocks.load(), 0);
    EXPECT_EQ(sine.discontinuities.load(), 0);

    // The tone's period counted in the server's samples: the stream renders
    // at the server's rate whatever the wall clock does under load. The
    // median gap between rising zero crossings: on a loaded machine the
    // unprivileged stream can miss a server cycle, which the recording
    // holds as one period of silence, and a count over the whole recording
    // would read that as a lower pitch.
    const std::vector<float>& samples = recorder.samples();
    float peak = 0.0f;
    std::vector<size_t> crossings;
    for (size_t i = 1; i < samples.size(); ++i) {
        peak = std::max(peak, std::abs(samples[i]));
        // A rising zero crossing is counted where one sample is below zero and the next is at or
        // above it.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
            crossings.push_back(i);
    }
    // A quarter second of a 1 kHz tone gives about 250 crossings, so fewer than 100 means the
    // recording is not the tone.
    ASSERT_GE(crossings.size(), 100U);
    std::vector<size_t> gaps;
    for (size_t k = 1; k < crossings.size(); ++k)
        gaps.push_back(crossings[k] - crossings[k - 1]);
    // nth_element puts the middle value in place without sorting the whole list.
    std::nth_element(gaps.begin(), gaps.begin() + std::ptrdiff_t(gaps.size() / 2), gaps.end());
    const double medianGap = double(gaps[gaps.size() / 2]);
    // The loudest sample must be the amplitude that was rendered, 0.5, within 0.01.
    EXPECT_NEAR(peak, kToneAmplitude, 0.01);
    // Gaps are whole samples, so only a gap of 48 passes: 48000/48 = 1000 Hz, while 47 gives about
    // 1021 Hz and 49 about 979.6 Hz, both outside the 2% band.
    EXPECT_NEAR(kJackRate / medianGap, kToneHz, kToneHz * 0.02);
}

TEST_F(RtAudioJack, IdsSurviveTheDeviceListShifting)
{
    // Each output client shows up as a JACK device of its own; closing the
    // first moves the second up in RtAudio's numbering.
    SineSource first;
    SineSource second;
    auto a = backend_->openOutputStream(parameters("tv-shift-a"), {first.callback(), {}, {}});
    auto b = backend_->openOutputStream(parameters("tv-shift-b"), {second.callback(), {}, {}});
    ASSERT_TRUE(a) << a.error().toStdString();
    ASSERT_TRUE(b) << b.error().toStdString();
    // The id is taken while both clients are open, before the numbering shifts.
    const auto before = deviceNamed(QStringLiteral("tv-shift-b"));
    ASSERT_TRUE(before);
    ASSERT_TRUE(deviceNamed(QStringLiteral("tv-shift-a")));

    (*a)->close();
    EXPECT_FALSE(deviceNamed(QStringLiteral("tv-shift-a")));
    const auto after = deviceNamed(QStringLiteral("tv-shift-b"));
    ASSERT_TRUE(after);
    // The device number moved, but the id must not.
    EXPECT_EQ(after->id, before->id);
    EXPECT_NE(after->id, kNoAudioDevice);
}

TEST_F(RtAudioJack, MonitorSeesAClientComeAndGo)
{
    AudioDeviceMonitor monitor(*backend_, 200ms);
    QObject context;
    std::vector<AudioDeviceList> heard;
    // Adding a listener can fail, and the error is printed.
    auto id = monitor.addListener(&context, [&](const AudioDeviceList& devices) { heard.push_back(devices); });
    ASSERT_TRUE(id) << id.error().toStdString();
    // Only the newest list heard counts.
    const auto lists = [&](const QString& name) {
        return !heard.empty() && std::any_of(heard.back().begin(), heard.back().end(),
                                             [&](const AudioDeviceInfo& device) { return device.name == name; });
    };

    SineSource sine;
    auto stream = backend_->openOutputStream(parameters("tv-hotplug"), {sine.callback(), {}, {}});
    ASSERT_TRUE(stream) << stream.error().toStdString();
    EXPECT_TRUE(tv::test::waitUntil([&] { return lists(QStringLiteral("tv-hotplug")); }));
    (*stream)->close();
    // Without the non-empty check, !lists would hold before any list arrived, because lists
    // returns false on an empty history.
    EXPECT_TRUE(tv::test::waitUntil([&] { return !heard.empty() && !lists(QStringLiteral("tv-hotplug")); }));
    // The listener is removed before heard and context go out of scope, so no later list reaches
    // the lambda.
    monitor.removeListener(*id);
}

TEST_F(RtAudioJack, RefusesWhatTheServerCannotCarry)
{
    SineSource sine;
    const auto system = deviceNamed(QStringLiteral("system"));
    ASSERT_TRUE(system);
    struct Case {
        const char* what;
        AudioStreamParameters parameters;
        const char* expected;  // part of the message
    };
    // Each case expects a refusal whose message contains the given part.
    const Case cases[] = {
        {"another sample rate", {system->id, 44100, 2, 512, QStringLiteral("tv-refused")}, "44100"},
        {"too many channels", {system->id, kJackRate, system->outputChannels + 1, 512, {}}, "output channels"},
        {"a device that is not there", {audioDeviceIdForUid(u"jack:nowhere"), kJackRate, 2, 512, {}},
         "is not available"},
    };
    // One callback is reused for every case; none of these streams opens, so it never runs.
    for (const Case& c : cases) {
        auto stream = backend_->openOutputStream(c.parameters, {sine.callback(), {}, {}});
        ASSERT_FALSE(stream) << c.what;
        EXPECT_TRUE(stream.error().contains(QString::fromUtf8(c.expected))) << stream.error().toStdString();
    }
}

// Regression: a server that answered but failed the client read as "no
// server", an empty device list, and the failure's reason was lost.
TEST(RtAudioJackRefused, AServerThatRefusesUsIsAnErrorWithItsReasonNotAnEmptyList)
{
    tv::test::RefusingJackServer refusing;
    ASSERT_TRUE(refusing.listening());
    // The backend is bound by name to the refusing server instead of the default one.
    const auto backend = RtAudioBackend::createJack(refusing.name());
    const auto devices = backend->devices();
    ASSERT_FALSE(devices);
    // Even with default parameters and a do-nothing callback, opening must fail for the same
    // reason as the listing.
    const auto stream = backend->openOutputStream({}, {[](float* const*, int, int, const AudioRenderTime&) {}, {}, {}});
    ASSERT_FALSE(stream);
    // Both errors must name the server and keep the reason it gave.
    for (const QString& error : {devices.error(), stream.error()}) {
        EXPECT_TRUE(error.contains(refusing.name())) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("communication with the server failed"))) << error.toStdString();
    }
}
