// The MIDI engine on the test services' JACK dummy server: the engine's
// client and port, sources connected by its poll, notes, controllers,
// program changes and timecode from the test's own client, and
// jack_midiseq connected with jack_connect firing a note mapping. Without
// the sequencer device, the ALSA path skips and says why.

#include "MIDITestSupport.h"

#include "control/midi/AlsaMIDIInput.h"
#include "control/midi/JackMIDIInput.h"
#include "control/midi/MIDIEngine.h"
#include "platform/JackClient.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QStandardPaths>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::control::test {
namespace {

using model::MIDIActionType;

// A JACK client with one MIDI output. It plays what the test queues, one
// message per process cycle, or, while repeating, the same messages in
// every cycle. A port holds a cycle's messages for that cycle only, and the
// test services' JACK server does not wait for a late client: under load
// the engine's client misses cycles, or reads a port its source has begun
// to rewrite, and what was in it is lost. Only repeated messages are sure
// to arrive.
class MIDISender {
public:
    bool open()
    {
        auto opening = platform::openJackClient(QStringLiteral("tv-test-midi-sender"), {});
        if (!opening.client)
            return false;
        client_ = std::move(opening.client);
        port_ = jack_port_register(client_.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_.get(), &MIDISender::process, this);
        return port_ && platform::activateJackClient(client_.get());
    }
    void send(const QByteArray& message)
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(message);
    }
    // Every cycle from now on carries `messages`, in order; empty: none.
    void repeat(std::vector<QByteArray> messages)
    {
        std::lock_guard lock(mutex_);
        repeated_ = std::move(messages);
    }
    [[nodiscard]] QString portName() const { return QString::fromUtf8(jack_port_name(port_)); }
    void close() { client_.reset(); }

private:
    static void write(void* buffer, jack_nframes_t offset, const QByteArray& message)
    {
        jack_midi_event_write(buffer, offset, reinterpret_cast<const jack_midi_data_t*>(message.constData()),
                              std::size_t(message.size()));
    }
    static int process(jack_nframes_t frames, void* self)
    {
        auto* sender = static_cast<MIDISender*>(self);
        void* buffer = jack_port_get_buffer(sender->port_, frames);
        jack_midi_clear_buffer(buffer);
        std::unique_lock lock(sender->mutex_, std::try_to_lock);  // a test client: a missed cycle waits for the next
        if (!lock.owns_lock())
            return 0;
        if (!sender->queue_.empty()) {
            write(buffer, 0, sender->queue_.front());
            sender->queue_.pop_front();
        }
        for (std::size_t i = 0; i < sender->repeated_.size() && i + 1 < frames; ++i)
            write(buffer, jack_nframes_t(i + 1), sender->repeated_[i]);
        return 0;
    }

    platform::JackClientHandle client_;
    jack_port_t* port_ = nullptr;
    std::mutex mutex_;
    std::deque<QByteArray> queue_;
    std::vector<QByteArray> repeated_;
};

class MIDIJackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tv::test::jackServerExpected())
            GTEST_SKIP() << "no JACK server under the test services";
        MIDIEngine::Options options;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        options.makeBackend = [] { return std::make_unique<JackMIDIInput>(); };
        engine = std::make_unique<MIDIEngine>(std::move(options));
        MIDIEngine::Events events;
        events.performAction = [this](MIDIActionType action, const QString&) { actions.push_back(action); };
        events.learnNote = [this](quint8 note, qint64) { learnt.push_back(note); };
        events.programChange = [this](qint64 program) { programs.push_back(program); };
        events.masterVolume = [this](float level) { volumes.push_back(level); };
        events.timecode = [this](const model::SMPTETimecode& tc) { timecodes.push_back(tc); };
        engine->setEvents(std::move(events));
        engine->setNoteMappings({{QUuid::createUuid(), 60, -1, MIDIActionType::take, {}}});
        engine->setCCMappings({{QUuid::createUuid(), 7, -1, MIDIActionType::masterVolume, {}}});
    }
    void TearDown() override
    {
        if (engine)
            engine->teardown();
    }

    bool sourceListed(const QString& port)
    {
        return tv::test::waitUntil([&] { return engine->connectedSourceNames().contains(port); });
    }

    tv::test::IsolatedErrorManager errors;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::unique_ptr<MIDIEngine> engine;
    std::vector<MIDIActionType> actions;
    std::vector<quint8> learnt;
    std::vector<qint64> programs;
    std::vector<float> volumes;
    std::vector<model::SMPTETimecode> timecodes;
};

TEST_F(MIDIJackTest, TheTestsOwnClientSendsControllerProgramChangeAndTimecode)
{
    engine->setEnabled(true);
    ASSERT_EQ(engine->backendName(), QStringLiteral("JACK"));
    ASSERT_TRUE(errors.history().isEmpty()) << errors.history().first().message.toStdString();
    MIDISender sender;
    ASSERT_TRUE(sender.open());
    ASSERT_TRUE(sourceListed(sender.portName())) << "the engine's poll connects new sources";
    // The server may apply a new connection a cycle late: an unmapped note
    // is sent until one arrives.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        sender.send(midi({0x90, 99, 1}));
        tv::test::pumpEvents(std::chrono::milliseconds(20));
        return !learnt.empty();
    }));
    // Every cycle carries the whole set until each kind has arrived: a
    // cycle the engine misses or reads cut short delays it. A set read in
    // part or more than once still gives only these values; timecode comes
    // only from eight quarter frames in order.
    std::vector<QByteArray> messages{midi({0xB0, 7, 127}), midi({0xC0, 4}), midi({0x90, 60, 100})};
    for (quint8 b : quarterFrames(10, 20, 30, 12, 1))
        messages.push_back(midi({0xF1, b}));
    sender.repeat(messages);
    // The signal is present while frames keep coming: the engine's watchdog
    // clears it whenever half a second passes between two frames it handled,
    // which a busy machine can let happen after the first timecode arrived.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        return !timecodes.empty() && !actions.empty() && !volumes.empty() && !programs.empty() &&
               engine->isMTCSignalPresent();
    }));
    sender.repeat({});
    const auto all = [](const auto& values, const auto& expected) {
        return std::all_of(values.begin(), values.end(), [&](const auto& v) { return v == expected; });
    };
    EXPECT_TRUE(all(volumes, 1.0f));
    EXPECT_TRUE(all(programs, qint64(4)));
    EXPECT_TRUE(all(actions, MIDIActionType::take));
    EXPECT_TRUE(all(timecodes, model::SMPTETimecode{10, 20, 30, 12, model::LTCFrameRate::fps25}));
    EXPECT_TRUE(engine->isMTCSignalPresent());
    sender.close();
    engine->setEnabled(false);
}

TEST_F(MIDIJackTest, JackMidiseqConnectedWithJackConnectFiresANoteMapping)
{
    const QString midiseq = QStandardPaths::findExecutable(QStringLiteral("jack_midiseq"));
    const QString connect = QStandardPaths::findExecutable(QStringLiteral("jack_connect"));
    if (midiseq.isEmpty() || connect.isEmpty())
        GTEST_SKIP() << "jack_midiseq or jack_connect is not installed";
    engine->setEnabled(true);
    ASSERT_TRUE(errors.history().isEmpty());
    QProcess sequencer;
    // Note 60 for 4000 samples at the start of every 24000.
    sequencer.start(midiseq, {QStringLiteral("tv-test-midiseq"), QStringLiteral("24000"), QStringLiteral("0"),
                              QStringLiteral("60"), QStringLiteral("4000")});
    ASSERT_TRUE(sequencer.waitForStarted());
    QProcess connecting;
    // The engine's poll may connect it first: jack_connect then only finds
    // the connection made.
    ASSERT_TRUE(tv::test::waitUntil([&] {
        connecting.start(connect, {QStringLiteral("tv-test-midiseq:out"),
                                   QStringLiteral("%1:%2").arg(QString::fromLatin1(JackMIDIInput::kClientName),
                                                                QString::fromLatin1(JackMIDIInput::kPortName))});
        connecting.waitForFinished();
        return engine->connectedSourceNames().contains(QStringLiteral("tv-test-midiseq:out"));
    }));
    EXPECT_TRUE(tv::test::waitUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions.front(), MIDIActionType::take);
    sequencer.terminate();
    sequencer.waitForFinished();
}

TEST(MIDIAlsaSequencer, OpensTheVirtualPort)
{
    if (!AlsaMIDIInput::sequencerAvailable())
        GTEST_SKIP() << "/dev/snd/seq does not open on this machine: no ALSA sequencer to test";
    AlsaMIDIInput input;
    const auto opened = input.open([](const std::vector<QByteArray>&) {});
    ASSERT_TRUE(opened) << opened.error().toStdString();
    input.close();
}

}  // namespace
}  // namespace tv::control::test
