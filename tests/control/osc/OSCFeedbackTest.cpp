// The OSC status feedback: the 22 messages for the states a console shows,
// one status 15 ms after a burst of changes, one half-second timer however
// often it is switched on, the datagrams on a loopback socket, and liblo's
// oscdump reading them as an independent receiver.

#include "control/ControlFixture.h"

#include "control/osc/OSCParser.h"
#include "support/TestSupport.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QStandardPaths>
#include <QUdpSocket>

namespace tv::control::test {
namespace {

using tv::test::waitUntil;

// The address suffixes in the order the status is sent; the oscdump test also reads them by index.
const QStringList kAddresses = {
    "currentCueNumber", "currentCueID", "currentCueName", "nextCueName", "previousCueName", "timeRemaining",
    "elapsedTime", "isPlaying", "isPaused", "blackout", "freeze", "ftb", "mute", "showLocked", "volume", "autoPlay",
    "projectOutput", "previewPlaying", "compositor/isPlaying", "compositor/time", "compositor/duration",
    "compositor/loop"};

// Removes the common prefix and keeps each message's first argument; emplace keeps the first value
// if an address repeats.
std::map<QString, OSCArgument> byName(const std::vector<OSCMessage>& messages)
{
    std::map<QString, OSCArgument> values;
    for (const OSCMessage& m : messages)
        values.emplace(m.address.mid(QStringLiteral("/tessaro/status/").size()), m.arguments.at(0));
    return values;
}

class OSCFeedback : public ControlFixture {
protected:
    OSCFeedback()
    {
        show.list = {cueNumbered("1", "One"), cueNumbered("2", "Two"), cueNumbered("3", "Three"),
                     cueNumbered("4", "Four")};
    }
    // Builds the status straight from the show with no compositor, and sends nothing.
    std::map<QString, OSCArgument> status() { return byName(makeFullStatus(show, nullptr)); }
    OSCFeedbackManager& feedback() { return manager().oscFeedbackManager(); }
    quint16 listen()
    {
        // Port 0 lets the system choose a free loopback port, which then becomes the feedback
        // target.
        EXPECT_TRUE(console.bind(QHostAddress::LocalHost, 0));
        feedback().setTargetIP(QStringLiteral("127.0.0.1"));
        feedback().setTargetPort(console.localPort());
        return console.localPort();
    }
    std::vector<OSCMessage> readConsole()
    {
        std::vector<OSCMessage> messages;
        while (console.hasPendingDatagrams()) {
            const auto parsed = OSCParser::parse(console.receiveDatagram().data());
            messages.push_back(std::get<OSCPacket>(parsed).asMessage());
        }
        return messages;
    }
    QUdpSocket console;
};

TEST_F(OSCFeedback, TwentyTwoMessagesInOrderWithTheirTypes)
{
    const auto messages = makeFullStatus(show, nullptr);
    ASSERT_EQ(messages.size(), 22u);
    QString tags;
    for (size_t n = 0; n < messages.size(); ++n) {
        EXPECT_EQ(messages[n].address, QStringLiteral("/tessaro/status/") + kAddresses[qsizetype(n)]);
        // Each message adds its own type tags, so the 22 characters check one type per address: i
        // for int, s for string, f for float.
        tags += OSCParser::typeTagString(messages[n].arguments);
    }
    EXPECT_EQ(tags, QStringLiteral("issssffiiiiiiifiiiiffi"));
}

TEST_F(OSCFeedback, NamesAndTimesForEachState)
{
    auto text = [](const OSCArgument& a) { return a.stringValue(); };
    // Nothing on air, nothing selected.
    auto s = status();
    EXPECT_EQ(s.at("currentCueNumber"), OSCArgument::makeInt(0));
    EXPECT_EQ(text(s.at("currentCueID")), QString());
    EXPECT_EQ(text(s.at("currentCueName")), "NONE");
    EXPECT_EQ(text(s.at("nextCueName")), "NONE");
    EXPECT_EQ(text(s.at("previousCueName")), "NONE");
    EXPECT_EQ(s.at("timeRemaining"), OSCArgument::makeFloat(0));
    EXPECT_EQ(s.at("isPlaying"), OSCArgument::makeInt(0));
    // Nothing on air, the third cue selected: its neighbours.
    show.selected = show.list[2];
    s = status();
    EXPECT_EQ(text(s.at("nextCueName")), "Four");
    EXPECT_EQ(text(s.at("previousCueName")), "Two");
    // The first cue on air, playing, with an out point of 30 s and the
    // playhead at 31 s.
    show.onAir = show.list[0];
    // Elapsed time is the playhead minus the in point: 31 − 2 = 29. The remaining time would be 30
    // − 31, and the test expects 0.
    show.onAir->outPoint = 30.0;
    show.onAir->inPoint = 2.0;
    show.programSeconds = 31.0;
    show.playing = true;
    s = status();
    EXPECT_EQ(s.at("currentCueNumber"), OSCArgument::makeInt(1));
    EXPECT_EQ(text(s.at("currentCueID")), "1");
    EXPECT_EQ(text(s.at("currentCueName")), "One");
    EXPECT_EQ(text(s.at("previousCueName")), "NONE");
    EXPECT_EQ(text(s.at("nextCueName")), "Two");
    EXPECT_EQ(s.at("timeRemaining"), OSCArgument::makeFloat(0));
    EXPECT_EQ(s.at("elapsedTime"), OSCArgument::makeFloat(29));
    EXPECT_EQ(s.at("isPlaying"), OSCArgument::makeInt(1));
    // The last cue on air, neither out point nor duration.
    show.onAir = show.list[3];
    // With no duration and no out point, the test expects 0 remaining.
    show.onAir->duration.reset();
    show.programSeconds = 4.0;
    s = status();
    EXPECT_EQ(text(s.at("nextCueName")), "NONE");
    EXPECT_EQ(text(s.at("previousCueName")), "Three");
    EXPECT_EQ(s.at("timeRemaining"), OSCArgument::makeFloat(0));
    // Flags and volume as the show has them.
    show.flags[ShowToggle::blackout] = show.flags[ShowToggle::freeze] = show.flags[ShowToggle::autoPlay] = true;
    show.paused = show.locked = show.projectOutput = show.previewPlaying = true;
    show.volume = 0.25f;
    s = status();
    for (const char* on : {"blackout", "freeze", "autoPlay", "isPaused", "showLocked", "projectOutput", "previewPlaying"})
        EXPECT_EQ(s.at(on), OSCArgument::makeInt(1)) << on;
    for (const char* off : {"ftb", "mute", "compositor/isPlaying", "compositor/loop"})
        EXPECT_EQ(s.at(off), OSCArgument::makeInt(0)) << off;
    EXPECT_EQ(s.at("volume"), OSCArgument::makeFloat(0.25f));
}

TEST_F(OSCFeedback, CompositorValues)
{
    // One clip from 0 to 12 s gives a duration of 12; scrubbing to 3.5 sets the time.
    auto& model = compositorModel(compositor::editing_test::compositionOf({{{0.0, 12.0}}}));
    model.setScrubTime(false, 3.5);
    model.setIsLoopPlaybackEnabled(true);
    const auto s = byName(makeFullStatus(show, &model));
    EXPECT_EQ(s.at("compositor/time"), OSCArgument::makeFloat(3.5f));
    EXPECT_EQ(s.at("compositor/duration"), OSCArgument::makeFloat(12.0f));
    EXPECT_EQ(s.at("compositor/loop"), OSCArgument::makeInt(1));
}

TEST_F(OSCFeedback, OneStatusAfterTheLastChangeOfABurst)
{
    listen();
    feedback().setIsEnabled(true);
    // A second enable must not start a second half-second timer; the tick check below would show
    // 66 datagrams instead of 44.
    feedback().setIsEnabled(true);  // still one timer
    feedback().setShow(&show);
    feedback().observePlaylistState();
    // Changes come at 10 ms and 20 ms. At 34 ms, 14 ms after the last change, nothing has gone
    // out; at 35 ms one status of 22 datagrams goes out, so the delay counts from the last change
    // and not the first.
    advance(0.010);
    show.announceChange();
    advance(0.010);
    show.announceChange();
    advance(0.014);
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_TRUE(readConsole().empty());
    advance(0.001);
    // Sending runs on a real socket, so the test waits for the count instead of checking right
    // after the manual step.
    ASSERT_TRUE(waitUntil([&] { return feedback().sentDatagrams() == 22; }));
    ASSERT_TRUE(waitUntil([&] { return console.hasPendingDatagrams(); }));
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(readConsole().size(), 22u);
    // The half-second timer: one status per tick, not two.
    advance(0.47);
    ASSERT_TRUE(waitUntil([&] { return feedback().sentDatagrams() == 44; }));
    tv::test::pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(feedback().sentDatagrams(), 44u);
    // Once disabled, neither a change nor a second of ticks sends anything.
    feedback().setIsEnabled(false);
    show.announceChange();
    advance(1.0);
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(feedback().sentDatagrams(), 44u);
    EXPECT_EQ(feedback().failedSends(), 0u);
}

TEST_F(OSCFeedback, AConsoleThatIsNotListeningIsNoError)
{
    quint16 closed = 0;
    {
        // Bound and then destroyed, the socket leaves a loopback port that nothing is listening
        // on.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        closed = probe.localPort();
    }
    feedback().setTargetPort(closed);
    feedback().setIsEnabled(true);
    feedback().setShow(&show);
    // Three full statuses to the closed port must still count no failed sends.
    for (int n = 0; n < 3; ++n)
        feedback().sendFullStatus();
    ASSERT_TRUE(waitUntil([&] { return feedback().sentDatagrams() >= 22; }));
    tv::test::pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(feedback().failedSends(), 0u);
}

TEST_F(OSCFeedback, OscdumpReadsTheStatus)
{
    const QString oscdump = QStandardPaths::findExecutable(QStringLiteral("oscdump"));
    if (oscdump.isEmpty())
        GTEST_SKIP() << "oscdump (liblo-tools) is not installed";
    quint16 port = 0;
    {
        // A free port is found and released so that oscdump can bind it.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
        port = probe.localPort();
    }
    QProcess dump;
    dump.start(oscdump, {QStringLiteral("-L"), QString::number(port)});
    ASSERT_TRUE(dump.waitForStarted());
    show.onAir = show.list[1];
    feedback().setTargetPort(port);
    feedback().setIsEnabled(true);
    feedback().setShow(&show);
    QByteArray output;
    // oscdump may still be binding: send until it has seen a whole status.
    ASSERT_TRUE(waitUntil(
        [&] {
            feedback().sendFullStatus();
            output += dump.readAllStandardOutput();
            // The first status may reach oscdump before it has bound, so two sightings of the last
            // address make sure at least one whole status follows a first line.
            return output.count("/tessaro/status/compositor/loop") >= 2;
        },
        std::chrono::seconds(10)));
    dump.kill();
    dump.waitForFinished();
    const QList<QByteArray> lines = output.split('\n');
    qsizetype start = 0;
    // Lines before the first currentCueNumber may belong to a status that arrived only in part;
    // the 22 lines checked start there.
    while (start < lines.size() && !lines[start].contains("/tessaro/status/currentCueNumber"))
        ++start;
    ASSERT_LT(start + 22, lines.size());
    for (qsizetype n = 0; n < 22; ++n)
        EXPECT_TRUE(lines[start + n].contains(("/tessaro/status/" + kAddresses[n]).toUtf8() + ' ')) << lines[start + n].constData();
    // Cue 2 is on air, so the first line carries int 2 and the third carries the name "Two".
    EXPECT_TRUE(lines[start].contains(" i 2")) << lines[start].constData();
    EXPECT_TRUE(lines[start + 2].contains("\"Two\"")) << lines[start + 2].constData();
}

}  // namespace
}  // namespace tv::control::test
