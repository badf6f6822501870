// The DMX mapping engine: the trigger latch and its re-arming, the master
// volume, the labels, learn mode and the universe and switch filters.

#include "control/artnet/ArtNetEngine.h"
#include "platform/UserDefaults.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace tv::control::test {
namespace {

using model::ArtNetDMXMapping;
using model::MIDIActionType;

// Builds a mapping with a fresh UUID. The channel is 1-based as the tests use it, so channel 1
// reads a frame's first byte. The target defaults to empty.
ArtNetDMXMapping mapping(qint64 channel, MIDIActionType action, const char* target = "")
{
    return {QUuid::createUuid(), channel, action, QString::fromLatin1(target)};
}

class ArtNetEngineTest : public ::testing::Test {
protected:
    ArtNetEngineTest()
    {
        // Every trigger and master-volume call lands in triggers and volumes, so each test checks
        // what the engine did by reading those vectors. Enabling here lets frames act from the
        // start.
        ArtNetEngine::Actions actions;
        actions.trigger = [this](MIDIActionType action, const QString& target) {
            triggers.push_back({action, target});
        };
        actions.masterVolume = [this](float level) { volumes.push_back(level); };
        engine.setActions(std::move(actions));
        engine.setEnabled(true);
    }

    // A frame whose first channels take these levels, the rest 0.
    void frame(std::initializer_list<int> levels, int size = 512)
    {
        // The frame always spans size bytes and levels past the list stay 0, so frame({0, 255})
        // sets channel 1 to 0, channel 2 to 255 and every later channel up to size to 0.
        QByteArray bytes(size, '\0');
        int i = 0;
        for (int level : levels)
            bytes[i++] = char(level);
        engine.receiveDMX(0, bytes);
    }
    // Sends a frame just long enough to reach channel number. It repeats the levels kept in
    // current for the channels before it, so only the named channel changes, and channels past it
    // are left out of the frame.
    void channel(int number, int level)
    {
        QByteArray bytes(number, '\0');
        for (int i = 0; i < number - 1; ++i)
            bytes[i] = char(current[i]);
        bytes[number - 1] = char(level);
        // current starts with 512 entries, so the resize only grows it for a channel past 512.
        current.resize(std::max<std::size_t>(current.size(), std::size_t(number)), 0);
        current[std::size_t(number - 1)] = level;
        engine.receiveDMX(0, bytes);
    }

    struct Trigger {
        MIDIActionType action;
        QString target;
    };
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    ArtNetEngine engine{defaults.get()};
    std::vector<Trigger> triggers;
    std::vector<float> volumes;
    std::vector<int> current = std::vector<int>(512, 0);
};

TEST_F(ArtNetEngineTest, TheLatchFiresOnceAndReArmsAtOneHundred)
{
    struct Case {
        const char* name;
        std::vector<int> levels;
        std::size_t fires;
    };
    // Each level is one frame after a fresh engine's all-zero start. A rise to 140 or more fires
    // and 139 does not. Once latched, the channel re-arms only after falling to 100 or below, so
    // 120 or 101 keeps it latched and a held 200 fires once.
    const Case cases[] = {
        {"0-150-120-150", {150, 120, 150}, 1},
        {"0-150-90-150", {150, 90, 150}, 2},
        {"0-140", {140}, 1},
        {"0-139", {139}, 0},
        {"150-100-150 re-arms", {150, 100, 150}, 2},
        {"150-101-150 does not", {150, 101, 150}, 1},
        {"200 held", {200, 200, 200, 200}, 1},
    };
    for (const Case& c : cases) {
        // A fresh engine per case, because channel 1's latch state would otherwise carry over from
        // the case before.
        ArtNetEngine fresh(defaults.get());
        std::size_t fired = 0;
        ArtNetEngine::Actions actions;
        actions.trigger = [&fired](MIDIActionType, const QString&) { ++fired; };
        fresh.setActions(actions);
        fresh.setEnabled(true);
        fresh.setMappings({mapping(1, MIDIActionType::take)});
        for (int level : c.levels) {
            const quint8 byte = quint8(level);
            // processDMX takes raw bytes and a count with no universe, so a one-byte buffer sets
            // channel 1 alone.
            fresh.processDMX(&byte, 1);
        }
        EXPECT_EQ(fired, c.fires) << c.name;
    }
}

TEST_F(ArtNetEngineTest, FirstFrameFiresChannelsAlreadyUp)
{
    engine.setMappings({mapping(1, MIDIActionType::take), mapping(2, MIDIActionType::stop)});
    // The engine starts from all zeros, so channel 2 at 255 is already a rise on the very first
    // frame and fires stop, while channel 1 at 0 stays quiet.
    frame({0, 255});
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].action, MIDIActionType::stop);
}

TEST_F(ArtNetEngineTest, MasterVolumeFollowsEveryChange)
{
    engine.setMappings({mapping(5, MIDIActionType::masterVolume)});
    channel(5, 128);
    channel(5, 129);
    channel(5, 129);  // unchanged: nothing
    channel(5, 255);
    // Three calls, not four: the volume is level / 255, sent only when the level changes, so 128,
    // 129 and 255 give about 0.502, 0.506 and 1.0.
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_FLOAT_EQ(volumes[0], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(volumes[1], 129.0f / 255.0f);
    EXPECT_FLOAT_EQ(volumes[2], 1.0f);
    EXPECT_TRUE(triggers.empty());
    // The label names the mapping that acted on the last frame, as Ch<channel>: Vol.
    EXPECT_EQ(engine.lastReceivedDMXString(), QStringLiteral("Ch5: Vol"));
}

TEST_F(ArtNetEngineTest, TriggerAndVolumeOnOneChannelLabelInListOrder)
{
    // Before any mapping has acted the label reads None.
    EXPECT_EQ(engine.lastReceivedDMXString(), QStringLiteral("None"));
    engine.setMappings({mapping(3, MIDIActionType::goCue, "12"), mapping(3, MIDIActionType::masterVolume)});
    channel(3, 200);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].target, QStringLiteral("12"));
    ASSERT_EQ(volumes.size(), 1u);
    // 200 / 255 is about 0.7843, within 0.001 of 0.784.
    EXPECT_NEAR(volumes[0], 0.784, 0.001);
    // Both mappings acted on one frame, so the label joins them with a comma in mapping-list
    // order.
    EXPECT_EQ(engine.lastReceivedDMXString(), QStringLiteral("Ch3: Trigger, Ch3: Vol"));
    channel(3, 210);  // latched: only the volume acts
    EXPECT_EQ(engine.lastReceivedDMXString(), QStringLiteral("Ch3: Vol"));
    channel(1, 50);  // no mapping acted: the text stays
    EXPECT_EQ(engine.lastReceivedDMXString(), QStringLiteral("Ch3: Vol"));
}

TEST_F(ArtNetEngineTest, LearnTakesTheFirstQualifyingChannel)
{
    struct Case {
        const char* name;
        int from;
        int to;
        std::optional<int> learnt;
    };
    // Channel 7 moves from the level before learning to the level after. A change of 7 that stays
    // below 128 is not learnt. A change of 11 either way, or a step from 127 to 128, is learnt,
    // and learning then ends.
    const Case cases[] = {
        {"change of 7 below 128", 120, 127, std::nullopt},
        {"change of 11", 116, 127, 7},
        {"reaching 128", 127, 128, 7},
        {"falling by 11", 127, 116, 7},
    };
    for (const Case& c : cases) {
        ArtNetEngine fresh(defaults.get());
        fresh.setEnabled(true);
        QByteArray levels(7, '\0');
        levels[6] = char(c.from);
        // The frame sent before startLearning is the baseline. The next frame's change is measured
        // from it, which is why 120 to 127 is not learnt though 127 is far above 0.
        fresh.receiveDMX(0, levels);
        fresh.startLearning();
        levels[6] = char(c.to);
        fresh.receiveDMX(0, levels);
        EXPECT_EQ(fresh.learnedChannel(), c.learnt) << c.name;
        EXPECT_EQ(fresh.isLearning(), !c.learnt.has_value()) << c.name;
    }
    // Two channels rise from 0 to 200 in one frame. The lower one, channel 2, is the one learnt.
    engine.startLearning();
    QByteArray both(9, '\0');
    both[1] = char(200);
    both[8] = char(200);
    engine.receiveDMX(0, both);
    EXPECT_EQ(engine.learnedChannel(), 2);
    EXPECT_FALSE(engine.isLearning());
}

TEST_F(ArtNetEngineTest, FramesOutsideTheWatchedUniverseOrWhileDisabledChangeNothing)
{
    engine.setMappings({mapping(1, MIDIActionType::take)});
    // The target universe is 0 until set, so a universe 1 frame is ignored, and so is the next
    // frame, sent while disabled.
    engine.receiveDMX(1, QByteArray(1, char(200)));
    engine.setEnabled(false);
    engine.receiveDMX(0, QByteArray(1, char(200)));
    EXPECT_TRUE(triggers.empty());
    engine.setEnabled(true);
    engine.receiveDMX(0, QByteArray(1, char(200)));
    EXPECT_EQ(triggers.size(), 1u) << "the ignored frames left channel 1 at 0";
    // Latched across a disable: stays latched until it falls to 100.
    engine.setEnabled(false);
    engine.receiveDMX(0, QByteArray(1, char(0)));
    engine.setEnabled(true);
    // The 0 sent while disabled never reached channel 1, so it is still latched from 200 and 150
    // does not fire. Then 90 re-arms it and the next 150 fires.
    engine.receiveDMX(0, QByteArray(1, char(150)));
    EXPECT_EQ(triggers.size(), 1u);
    engine.receiveDMX(0, QByteArray(1, char(90)));
    engine.receiveDMX(0, QByteArray(1, char(150)));
    EXPECT_EQ(triggers.size(), 2u);
}

TEST_F(ArtNetEngineTest, FrameLengthsAndOutOfRangeMappings)
{
    // Channels 0 and 513 lie outside 1-512 and never act. The 600-byte frame sets channels 1-512
    // to 255, so only channel 512's blackout fires.
    engine.setMappings({mapping(0, MIDIActionType::take), mapping(513, MIDIActionType::stop),
                        mapping(512, MIDIActionType::blackout)});
    engine.receiveDMX(0, QByteArray(600, char(255)));
    ASSERT_EQ(triggers.size(), 1u) << "levels beyond 512 are ignored; channels 0 and 513 never act";
    EXPECT_EQ(triggers[0].action, MIDIActionType::blackout);
    // Channel 11 is already at 255 from the 600-byte frame, so the new mapping sees no rise: the
    // 10-byte frame does not reach channel 11, and the 11-byte frame leaves it at 255.
    engine.setMappings({mapping(11, MIDIActionType::mute)});
    engine.receiveDMX(0, QByteArray(10, char(0)));  // channels 1-10 only
    engine.receiveDMX(0, QByteArray(11, char(255)));
    EXPECT_EQ(triggers.size(), 1u) << "channel 11 stayed at 255 through the short frame";
}

TEST_F(ArtNetEngineTest, UniverseIsStoredOnEveryAssignment)
{
    // With nothing stored the universe reads 0 and the key is absent.
    EXPECT_EQ(engine.targetUniverse(), 0);
    EXPECT_FALSE(defaults->contains(QString::fromLatin1(ArtNetEngine::kUniverseKey)));
    // Setting the value it already has still writes the key.
    engine.setTargetUniverse(0);
    EXPECT_EQ(defaults->integerValue(QString::fromLatin1(ArtNetEngine::kUniverseKey)), 0);
    engine.setTargetUniverse(513);
    // A new engine on the same defaults reads 513 back when it is constructed.
    EXPECT_EQ(ArtNetEngine(defaults.get()).targetUniverse(), 513);
}

}  // namespace
}  // namespace tv::control::test
