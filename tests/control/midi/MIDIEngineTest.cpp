// The MIDI engine against a recording backend: messages and their texts,
// mappings, learning, program changes, timecode and its 0.5 s watchdog,
// the client retry and the source list.

#include "MIDITestSupport.h"

#include "control/midi/MIDIEngine.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace tv::control::test {
namespace {

using namespace std::chrono_literals;
using model::MIDIActionType;

// Every backend the engine builds through makeBackend points at the one Shared record the fixture
// holds, so opens and closes add up across rebuilds and the test can call the engine's packet
// handler and read what the engine did.
class FakeMIDIInput final : public MIDIInputBackend {
public:
    struct Shared {
        int opens = 0;
        int closes = 0;
        // The number of open calls still to fail; each failing call takes one off, so 2 makes the
        // first two opens fail and the third succeed.
        int failuresLeft = 0;
        QStringList sources;
        // The packet callback from the last successful open; close empties it, so calling it after
        // a close fails send's assertion.
        PacketHandler handler;
    };
    explicit FakeMIDIInput(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    QString layerName() const override { return QStringLiteral("JACK"); }
    model::Result<void> open(PacketHandler packets) override
    {
        ++shared_->opens;
        // A failing open returns before it stores the handler, so a failed client never receives
        // packets.
        if (shared_->failuresLeft > 0) {
            --shared_->failuresLeft;
            return model::fail(QStringLiteral("cannot connect to server"));
        }
        shared_->handler = std::move(packets);
        return {};
    }
    // Returns the fixture's list unchanged on every call, so a source the test adds shows up at
    // the engine's next poll.
    QStringList connectSources() override { return shared_->sources; }
    void close() override
    {
        ++shared_->closes;
        shared_->handler = {};
    }

private:
    std::shared_ptr<Shared> shared_;
};

class MIDIEngineTest : public ::testing::Test {
protected:
    MIDIEngineTest()
    {
        MIDIEngine::Options options;
        options.scheduler = &scheduler;
        options.errors = &errors.manager();
        options.defaults = defaults.get();
        // The engine's clock reads the manual scheduler's time, so the signal watchdog's ages
        // follow advance() exactly, with no wall-clock jitter.
        options.monotonicClock = [this] { return std::chrono::duration<double>(scheduler.now()).count(); };
        options.makeBackend = [this] { return std::make_unique<FakeMIDIInput>(input); };
        engine = std::make_unique<MIDIEngine>(std::move(options));
        MIDIEngine::Events events;
        events.performAction = [this](MIDIActionType action, const QString& target) {
            actions.push_back({action, target});
        };
        // Learnt notes and learnt controllers go into the same vector, so its size counts both
        // kinds.
        events.learnNote = [this](quint8 note, qint64 channel) { learnt.push_back({note, channel}); };
        events.learnController = [this](quint8 cc, qint64 channel) { learnt.push_back({cc, channel}); };
        events.programChange = [this](qint64 program) { programs.push_back(program); };
        events.masterVolume = [this](float level) { volumes.push_back(level); };
        events.timecode = [this](const model::SMPTETimecode& tc) { timecodes.push_back(tc); };
        events.signal = [this](bool present) { signalStates.push_back(present); };
        engine->setEvents(std::move(events));
    }

    // Packets as the backend hands them over, then the main thread's turn.
    void send(std::vector<QByteArray> packets)
    {
        // ASSERT_TRUE leaves only this helper; the test goes on but is already marked failed when
        // the engine has no open client.
        ASSERT_TRUE(input->handler);
        input->handler(packets);
    }
    void send(const QByteArray& packet) { send(std::vector<QByteArray>{packet}); }
    void sendTimecode(int h, int m, int s, int f, int rate = 1)
    {
        std::vector<QByteArray> packets;
        // The eight quarter frames go out as eight one-message packets in a single batch; rate
        // code 1 is the one the decoder tests map to 25 fps.
        for (quint8 b : quarterFrames(h, m, s, f, rate))
            packets.push_back(midi({0xF1, b}));
        send(packets);
    }
    int lossEntries() const
    {
        int n = 0;
        // A bool adds as 0 or 1, so this counts only the entries titled as a signal loss.
        for (const auto& entry : errors.history())
            n += entry.title == QStringLiteral("MTC Signal Lost");
        return n;
    }

    struct Action {
        MIDIActionType action;
        QString target;
        // The defaulted equality lets whole vectors of fired actions be compared in one EXPECT_EQ.
        bool operator==(const Action&) const = default;
    };
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    std::shared_ptr<FakeMIDIInput::Shared> input = std::make_shared<FakeMIDIInput::Shared>();
    std::unique_ptr<MIDIEngine> engine;
    std::vector<Action> actions;
    std::vector<std::pair<int, qint64>> learnt;
    std::vector<qint64> programs;
    std::vector<float> volumes;
    std::vector<model::SMPTETimecode> timecodes;
    std::vector<bool> signalStates;
};

TEST_F(MIDIEngineTest, MessagesTheirTextsAndWhatTheyFire)
{
    // Three mappings on note 60 with channels 0, -1 and 1. Status 0x90 has channel nibble 0, shown
    // as "Ch 1", so it fires the channel-0 take and the any-channel (-1) stop, but not the mute on
    // channel 1.
    engine->setNoteMappings({{QUuid::createUuid(), 60, 0, MIDIActionType::take, {}},
                             {QUuid::createUuid(), 60, -1, MIDIActionType::stop, {}},
                             {QUuid::createUuid(), 60, 1, MIDIActionType::mute, {}}});
    // CC 20 fires blackout only from value 64 up: the cases expect nothing at 63 and blackout at
    // 64 on both channel 1 and channel 6.
    engine->setCCMappings({{QUuid::createUuid(), 7, -1, MIDIActionType::masterVolume, {}},
                           {QUuid::createUuid(), 20, -1, MIDIActionType::blackout, {}}});
    engine->setEnabled(true);
    struct Case {
        const char* name;
        QByteArray packet;
        QString text;  // empty: unchanged
        std::vector<Action> fired;
    };
    // In the packet that carries a note and then a controller, only the note shows in the text and
    // CC 20 at 127 fires nothing, so only the first message of a packet is read.
    const Case cases[] = {
        {"note 60 on channel 1", midi({0x90, 60, 100}), QStringLiteral("Note On: 60 (Ch 1, Vel 100)"),
         {{MIDIActionType::take, {}}, {MIDIActionType::stop, {}}}},
        {"velocity 0", midi({0x90, 60, 0}), {}, {}},
        {"note off", midi({0x80, 60, 64}), {}, {}},
        {"note then controller in one packet", midi({0x91, 61, 1, 0xB0, 20, 127}),
         QStringLiteral("Note On: 61 (Ch 2, Vel 1)"), {}},
        {"starts with a data byte", midi({60, 100}), {}, {}},
        {"controller at 63", midi({0xB0, 20, 63}), QStringLiteral("CC 20: 63 (Ch 1)"), {}},
        {"controller at 64", midi({0xB0, 20, 64}), QStringLiteral("CC 20: 64 (Ch 1)"), {{MIDIActionType::blackout, {}}}},
        {"controller at 64 again", midi({0xB5, 20, 64}), QStringLiteral("CC 20: 64 (Ch 6)"),
         {{MIDIActionType::blackout, {}}}},
        {"short controller", midi({0xB0, 20}), {}, {}},
        {"program change", midi({0xC3, 5}), QStringLiteral("Program Change: 5 (Ch 4)"), {}},
        // A status byte where a data byte belongs: the message was cut short.
        {"program change cut short", midi({0xC3, 0x80}), {}, {}},
        {"note cut short", midi({0x90, 0x90, 100}), {}, {}},
        {"controller value cut short", midi({0xB0, 20, 0xB0}), {}, {}},
    };
    for (const Case& c : cases) {
        actions.clear();
        // The published text changes only on a scheduler step, so this step publishes the previous
        // case's message before its text is taken as the baseline.
        scheduler.advance(100ms);  // one publication
        const QString before = engine->lastPublishedMIDIString();
        send(c.packet);
        scheduler.advance(100ms);
        // An empty expected text means this packet must leave the published string as it was.
        EXPECT_EQ(engine->lastPublishedMIDIString(), c.text.isEmpty() ? before : c.text) << c.name;
        EXPECT_EQ(actions, c.fired) << c.name;
    }
    // Only the complete program change arrived; the one whose data byte is a status byte reached
    // nobody.
    EXPECT_EQ(programs, (std::vector<qint64>{5}));
    // CC 7 is scaled into 0 to 1 by dividing by 127, so 64 gives about 0.504.
    send(midi({0xB0, 7, 64}));
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_FLOAT_EQ(volumes[0], 64.0f / 127.0f);
    // Switching program change off both stops the event and stores false in the defaults under the
    // engine's key.
    engine->setEnableProgramChange(false);
    send(midi({0xC0, 9}));
    EXPECT_EQ(programs.size(), 1u);
    EXPECT_EQ(defaults->boolValue(QString::fromLatin1(MIDIEngine::kEnableProgramChangeKey)), false);
}

TEST_F(MIDIEngineTest, LearningTakesTheNextNoteOrControllerOnly)
{
    engine->setNoteMappings({{QUuid::createUuid(), 62, -1, MIDIActionType::blackout, {}}});
    engine->setEnabled(true);
    // While learning, the next note is captured: 0x92 gives note 62 and the zero-based channel 2.
    // It neither fires the blackout mapping nor reaches learnNote, and learning ends.
    engine->startLearningNote();
    send(midi({0x92, 62, 90}));
    EXPECT_EQ(engine->learnedNote(), 62);
    EXPECT_EQ(engine->learnedChannel(), 2);
    EXPECT_FALSE(engine->isLearningNote());
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(learnt.empty()) << "the owner hears only notes the engine did not learn";
    // With learning over, the same note fires its mapping and is also passed to learnNote.
    send(midi({0x92, 62, 90}));
    EXPECT_EQ(actions.size(), 1u);
    EXPECT_EQ(learnt.size(), 1u);
    engine->startLearningCC();
    // 0xB9 gives controller 11 on zero-based channel 9.
    send(midi({0xB9, 11, 3}));
    EXPECT_EQ(engine->learnedCC(), 11);
    EXPECT_EQ(engine->learnedChannel(), 9);
}

TEST_F(MIDIEngineTest, TimecodeSignalIsLostAfterHalfASecond)
{
    engine->setEnabled(true);
    // Sent at t = 0; the first complete sequence sets the signal and emits one true.
    sendTimecode(1, 2, 3, 4);
    ASSERT_EQ(timecodes.size(), 1u);
    EXPECT_EQ(engine->lastMTCTimecode(), QStringLiteral("01:02:03:04"));
    EXPECT_TRUE(engine->isMTCSignalPresent());
    EXPECT_EQ(signalStates, (std::vector<bool>{true}));
    scheduler.advance(400ms);  // watchdog at 0.2 and 0.4: age 0.4
    EXPECT_TRUE(engine->isMTCSignalPresent());
    scheduler.advance(200ms);  // at 0.6: lost
    EXPECT_FALSE(engine->isMTCSignalPresent());
    EXPECT_EQ(lossEntries(), 1);
    // While the signal stays lost, more watchdog checks add no second entry.
    scheduler.advance(2s);
    EXPECT_EQ(lossEntries(), 1) << "one entry per loss";
    // A frame at t = 2.6 s restores the signal; a further second loses it again, so the loss
    // entries reach 2 and the signal events alternate four times.
    sendTimecode(1, 2, 3, 6);
    EXPECT_TRUE(engine->isMTCSignalPresent());
    EXPECT_FALSE(errors.manager().activeBanner().has_value()) << "a frame after a loss dismisses its banner";
    scheduler.advance(1s);
    EXPECT_EQ(lossEntries(), 2);
    EXPECT_EQ(signalStates, (std::vector<bool>{true, false, true, false}));
}

TEST_F(MIDIEngineTest, FullFrameTimecodeAndTheLossExactlyAtTheTimeout)
{
    engine->setEnabled(true);
    // The frame lands at 0.1 s, so the 0.2 s checks fall at 0.2, 0.4 and 0.6 and the last one sees
    // an age of exactly 0.5.
    scheduler.advance(100ms);  // frames arrive between watchdog checks
    // Full-frame SysEx: F0 7F 7F 01 01, then hours with the rate bits, minutes, seconds, frames
    // and F7. In 0x61 the bits 5–6 give rate 3, which means 30 fps, and the low bits give hour 1.
    send(midi({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 2, 3, 4, 0xF7}));
    send(midi({0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x61, 2, 3, 5}));  // 9 bytes: ignored
    ASSERT_EQ(timecodes.size(), 1u);
    EXPECT_EQ(timecodes[0], (model::SMPTETimecode{1, 2, 3, 4, model::LTCFrameRate::fps30}));
    scheduler.advance(500ms);  // the check at 0.6 s sees an age of exactly 0.5
    EXPECT_TRUE(engine->isMTCSignalPresent()) << "exactly 0.5 s is not yet lost";
    // At 0.8 s the age is 0.7, past the limit.
    scheduler.advance(200ms);
    EXPECT_FALSE(engine->isMTCSignalPresent());
}

TEST_F(MIDIEngineTest, SwitchingOffStopsTheWatchdogAndDropsLatePackets)
{
    engine->setEnabled(true);
    sendTimecode(0, 0, 1, 0);
    // A copy of the callback outlives the close that follows, which empties the shared one, so a
    // batch can still come in after switching off.
    auto handler = input->handler;
    engine->setEnabled(false);
    EXPECT_FALSE(engine->isMTCSignalPresent());
    // Note 60 is unmapped here, so an engine still running would pass it to learnNote.
    handler({midi({0x90, 60, 100})});
    EXPECT_TRUE(learnt.empty()) << "a batch delivered after MIDI went off acted";
    scheduler.advance(5s);
    EXPECT_EQ(lossEntries(), 0);
    // Nothing left in the scheduler means the watchdog, the source poll and any retry were all
    // cancelled.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(MIDIEngineTest, AFailedClientIsRetriedEveryOneAndAHalfSeconds)
{
    // The first two opens fail: one at enable, one at 1.5 s. The third, at 3.0 s, succeeds. The
    // error message wraps the backend's reason in parentheses.
    input->failuresLeft = 2;
    engine->setEnabled(true);
    EXPECT_EQ(input->opens, 1);
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_EQ(errors.history().first().message,
              QStringLiteral("Failed to create the MIDI client (cannot connect to server). MIDI transport control "
                             "and MTC chase will not work."));
    scheduler.advance(1400ms);
    EXPECT_EQ(input->opens, 1);
    scheduler.advance(100ms);
    EXPECT_EQ(input->opens, 2);
    scheduler.advance(1500ms);
    EXPECT_EQ(input->opens, 3);
    // With no external sources, the list after a successful open holds only the engine's virtual
    // source.
    EXPECT_EQ(engine->connectedSourceNames(), QStringList{QString::fromLatin1(MIDIEngine::kVirtualSourceName)});
    scheduler.advance(10s);
    EXPECT_EQ(input->opens, 3) << "no retry once it opened";
}

TEST_F(MIDIEngineTest, SourcesArePolledEverySecondAndEnablingAgainRebuilds)
{
    engine->setEnabled(true);
    // The poll runs every second and lists new sources after the virtual one.
    input->sources = {QStringLiteral("midi-through:out")};
    scheduler.advance(1s);
    EXPECT_EQ(engine->connectedSourceNames(),
              (QStringList{QString::fromLatin1(MIDIEngine::kVirtualSourceName), QStringLiteral("midi-through:out")}));
    // Enabling while already on closes the old client and opens a new one, hence 2 opens and 1
    // close.
    engine->setEnabled(true);
    EXPECT_EQ(input->opens, 2);
    EXPECT_EQ(input->closes, 1);
}

}  // namespace
}  // namespace tv::control::test
