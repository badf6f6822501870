// The rules of the external-control, stage-sync and watch-folder settings
// tabs: typed numbers, status tones and texts, readouts.

#include "ui/common/ThemeColors.h"
#include "ui/preferences/ControlSettingsRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

namespace tv::ui {
namespace {

namespace rules = settings_rules;

// Pins down the pure settings rules that the control tabs build on: strict number reading, the
// allowed-senders list, status tones and lines, timecode readouts, peer and heartbeat texts,
// watch-folder statuses and colours, and the stabilization slider mapping. Each test feeds fixed
// inputs to a free function in settings_rules and compares its return value with the expected one.
// Most tests use a table of Case rows wrapped in SCOPED_TRACE, so a failing row names its own
// input. No state is shared between tests, so they can run in any order.
TEST(ControlSettingsRulesTest, NumbersReadOnlyWhenTheWholeTextIsAnInRangeDecimal)
{
    // One row per typed text; each optional is what one reader must return, and an empty optional
    // means that reader refuses the text.
    struct Case {
        const char* text;
        std::optional<qint64> port, midi, channel, universe;
    };
    // The rows mark each reader's range without stating it: "65536" reads only as a universe,
    // "256" reads as a port and a channel but not as a MIDI number, and "0" and "513" are refused
    // as channels. A leading '+' is accepted, and "-0" reads as 0 wherever 0 is in range. Leading
    // spaces, non-ASCII digits, exponents, a lone sign and trailing letters are refused by all
    // four readers.
    const Case cases[] = {
        {"", {}, {}, {}, {}},
        {"+8000", 8000, {}, {}, 8000},
        {"-0", 0, 0, {}, 0},
        {"-5", {}, {}, {}, -5},
        {"65536", {}, {}, {}, 65536},
        {" 53000", {}, {}, {}, {}},
        {"\u0665\u0663", {}, {}, {}, {}},  // Arabic-Indic digits
        {"5e3", {}, {}, {}, {}},
        {"+", {}, {}, {}, {}},
        {"+60", 60, 60, 60, 60},
        {"200", 200, 200, 200, 200},
        {"256", 256, {}, 256, 256},
        {"60a", {}, {}, {}, {}},
        {" 7", {}, {}, {}, {}},
        {"0", 0, 0, {}, 0},
        {"513", 513, {}, {}, 513},
        {"+7", 7, 7, 7, 7},
        {"32768", 32768, {}, {}, 32768},
        {"40000", 40000, {}, {}, 40000},
        {"2147483648", {}, {}, {}, {}},           // 2^31: the receiver holds an int
        {"9223372036854775808", {}, {}, {}, {}},  // 2^63
    };
    // Every text goes through all four readers, so a single row states the full acceptance pattern
    // for that text.
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const auto port = rules::readPort(text);
        // The readers may return different value types; converting each result to optional<qint64>
        // lets one comparison with the Case field cover all four.
        EXPECT_EQ(port ? std::optional<qint64>(*port) : std::nullopt, c.port);
        const auto midi = rules::readMIDINumber(text);
        EXPECT_EQ(midi ? std::optional<qint64>(*midi) : std::nullopt, c.midi);
        const auto channel = rules::readDMXChannel(text);
        EXPECT_EQ(channel ? std::optional<qint64>(*channel) : std::nullopt, c.channel);
        const auto universe = rules::readUniverse(text);
        EXPECT_EQ(universe ? std::optional<qint64>(*universe) : std::nullopt, c.universe);
    }
    // The Art-Net add button takes any whole number; the table then keeps 1...512.
    // The universe is stored as typed; one Art-Net cannot carry says why nothing arrives.
    for (const qint64 universe : {qint64(0), qint64(1), qint64(32767)})
        EXPECT_TRUE(rules::universeNote(universe).isEmpty()) << universe;
    // Each of these values is just outside the edges 0 and 32767 checked above, or well past them;
    // the note must name the typed value and the range text.
    for (const qint64 universe : {qint64(-1), qint64(32768), qint64(40000)}) {
        const QString note = rules::universeNote(universe);
        EXPECT_TRUE(note.contains(QString::number(universe)) && note.contains(QStringLiteral("0 to 32767")))
            << note.toStdString();
    }
    // readWholeNumber takes any sign, but 2^63 overflows qint64 and is refused rather than
    // wrapped.
    EXPECT_TRUE(rules::readWholeNumber(QStringLiteral("-5")));
    EXPECT_FALSE(rules::readWholeNumber(QStringLiteral("9223372036854775808")));
}

TEST(ControlSettingsRulesTest, AllowedSendersReadOnlyWhenEveryEntryIsAnAddressOrRange)
{
    struct Case {
        const char* text;
        std::optional<QStringList> ranges;
    };
    // A trailing comma refuses the whole text, not just the empty last entry. Spaces around
    // entries are trimmed. A /33 prefix, a three-part address and a host name are each refused,
    // and empty text reads as an empty list.
    const Case cases[] = {
        {"", QStringList{}},
        {"10.0.5.20", QStringList{QStringLiteral("10.0.5.20")}},
        {" 10.0.5.20 , 10.0.6.0/24", QStringList{QStringLiteral("10.0.5.20"), QStringLiteral("10.0.6.0/24")}},
        {"10.0.5", {}},
        {"10.0.6.0/33", {}},
        {"10.0.5.20,", {}},
        {"desk.local", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(rules::readAllowedSenders(QString::fromUtf8(c.text)), c.ranges);
    }
}

// Only the running flag can make the tone running. When the listener is down, the text "Stopped"
// gives stopped and any other text gives failed.
TEST(ControlSettingsRulesTest, OSCStatusToneFollowsTheListenerNotTheSwitch)
{
    using Tone = rules::StatusTone;
    EXPECT_EQ(rules::oscStatusTone(true, QStringLiteral("Listening on UDP port 53000")), Tone::running);
    EXPECT_EQ(rules::oscStatusTone(false, QStringLiteral("Stopped")), Tone::stopped);
    EXPECT_EQ(rules::oscStatusTone(false, QStringLiteral("Invalid Port")), Tone::failed);
    // A stale listening text while the listener is down still reads as failed, so the dot never
    // turns green from the text alone.
    EXPECT_EQ(rules::oscStatusTone(false, QStringLiteral("Listening on UDP port 53000")), Tone::failed);
}

TEST(ControlSettingsRulesTest, EndpointReferenceHasItsGroupsWhereTheyBelong)
{
    // 53 rows in total, with group headers pinned to the rows at index 21 and index 30.
    const auto& rows = rules::oscEndpointReference();
    ASSERT_EQ(rows.size(), 53u);
    EXPECT_EQ(rows[21].groupBefore, QStringLiteral("Selected Cue Properties:"));
    EXPECT_EQ(rows[30].groupBefore, QStringLiteral("Stage Compositor:"));
    // Counting the non-empty groupBefore values proves that those two rows are the only headers.
    int headers = 0;
    for (const auto& row : rows)
        headers += row.groupBefore.isEmpty() ? 0 : 1;
    EXPECT_EQ(headers, 2);
    EXPECT_TRUE(rows[0].description.startsWith(QStringLiteral("Cue-list convention: ")));
    EXPECT_TRUE(rows[14].description.contains(QStringLiteral("Ctrl+L")));
}

TEST(ControlSettingsRulesTest, SourcesLineNeverCountsOurOwnInputAsADevice)
{
    // The app's own virtual destination appears in the source list but must never be counted or
    // listed as a device.
    const QString virtualIn = QStringLiteral("Tessaro Vanta MIDI In (Virtual)");
    struct Case {
        bool enabled;
        QStringList sources;
        const char* text;
        bool green;
    };
    // With only the virtual input present, the line is not green. With A and B added, only those
    // two are listed, and the line turns green.
    const Case cases[] = {
        {false, {}, "MIDI Input is disabled.", false},
        {true, {virtualIn}, "No physical MIDI devices connected (Virtual Destination 'Tessaro Vanta MIDI In' active)", false},
        {true, {virtualIn, QStringLiteral("A"), QStringLiteral("B")}, "Connected MIDI Sources: A, B", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto line = rules::midiSourcesLine(c.enabled, c.sources);
        EXPECT_EQ(line.text, QString::fromUtf8(c.text));
        EXPECT_EQ(line.connected, c.green);
    }
}

TEST(ControlSettingsRulesTest, ReadoutsShowSignalAndWhyThereIsNone)
{
    // Fields 1, 2, 3 and 4 at 25 fps format as "01:02:03:04".
    const model::SMPTETimecode tc{1, 2, 3, 4, model::LTCFrameRate::fps25};
    struct Case {
        std::optional<model::SMPTETimecode> last;
        bool running, present;
        const char* text;
        bool green;
        const char* status;
    };
    // Dashes show until a frame arrives. The waiting status appears only while running without a
    // frame. A last frame stays shown after stopping but goes grey, and green needs both running
    // and present.
    const Case ltc[] = {
        {std::nullopt, false, false, "--:--:--:--", false, ""},
        {std::nullopt, true, false, "--:--:--:--", false, "Waiting for signal..."},
        {tc, true, true, "01:02:03:04", true, ""},
        {tc, false, false, "01:02:03:04", false, ""},
    };
    for (const Case& c : ltc) {
        const auto r = rules::ltcReadout(c.last, c.running, c.present);
        EXPECT_EQ(r.text, QString::fromLatin1(c.text));
        EXPECT_EQ(r.green, c.green);
        EXPECT_EQ(r.status, QString::fromLatin1(c.status));
    }
    // mtcReadout takes the readout text and whether MIDI input is enabled. With dashes, the status
    // is either the disabled text or the waiting text.
    EXPECT_EQ(rules::mtcReadout(QStringLiteral("--:--:--:--"), false).status, QStringLiteral("MIDI Input is disabled."));
    EXPECT_EQ(rules::mtcReadout(QStringLiteral("--:--:--:--"), true).status, QStringLiteral("Waiting for MTC signal..."));
    // A live readout is green even while input is disabled, but the status still reports the
    // disabled input.
    const auto live = rules::mtcReadout(QStringLiteral("10:00:00:00"), false);
    EXPECT_TRUE(live.green);
    EXPECT_EQ(live.status, QStringLiteral("MIDI Input is disabled."));
    EXPECT_TRUE(rules::mtcReadout(QStringLiteral("10:00:00:00"), true).status.isEmpty());
}

TEST(ControlSettingsRulesTest, PeerStatusAndHeartbeat)
{
    using model::SyncRedundancyRole;
    // The role changes only the connected text; while searching, the text is the same for every
    // role.
    EXPECT_EQ(rules::peerStatusText(false, SyncRedundancyRole::master), QStringLiteral("Searching for Peer..."));
    EXPECT_EQ(rules::peerStatusText(true, SyncRedundancyRole::master), QStringLiteral("Peer Connected (Backup Standby Ready)"));
    EXPECT_EQ(rules::peerStatusText(true, SyncRedundancyRole::backup), QStringLiteral("Peer Connected (Tracking Master)"));
    EXPECT_TRUE(rules::heartbeatText(std::nullopt).isEmpty());
    // The expected text uses the same locale short-time format, so the test holds in any locale.
    const QDateTime at(QDate(2026, 1, 1), QTime(20, 15, 7));
    EXPECT_EQ(rules::heartbeatText(at),
              QStringLiteral("(Last Heartbeat: %1)").arg(QLocale().toString(at.time(), QLocale::ShortFormat)));
}

TEST(ControlSettingsRulesTest, WatchfolderStatusDefaultsToTheFolderSwitchAndColoursByCase)
{
    using Kind = model::WatchfolderStatus::Kind;
    // With no status held, the folder's own switch decides between monitoring and idle; a held
    // status such as an error wins.
    EXPECT_EQ(rules::effectiveStatus(std::nullopt, true).displayText(), QStringLiteral("Active & Monitoring"));
    EXPECT_EQ(rules::effectiveStatus(std::nullopt, false).displayText(), QStringLiteral("Idle"));
    EXPECT_EQ(rules::effectiveStatus(model::WatchfolderStatus::error(QStringLiteral("x")), false).kind, Kind::error);
    EXPECT_EQ(rules::watchfolderStatusColor(Kind::monitoring), system_color::green());
    EXPECT_EQ(rules::watchfolderStatusColor(Kind::error), system_color::red());
    EXPECT_EQ(rules::watchfolderStatusColor(Kind::ingesting), system_color::blue());
    EXPECT_EQ(rules::watchfolderStatusColor(Kind::idle), system_color::grey());
}

TEST(ControlSettingsRulesTest, StabilizationShowsOneDecimalInHalfSecondSteps)
{
    // Text always shows one decimal. stabilizationStep doubles the seconds into half-second steps,
    // e.g. 1.5 gives 3, and 9.0 is capped at 10, i.e. 5.0 s. stabilizationSeconds halves a step
    // back, so 3 gives 1.5.
    EXPECT_EQ(rules::stabilizationText(1.5), QStringLiteral("1.5s"));
    EXPECT_EQ(rules::stabilizationText(5.0), QStringLiteral("5.0s"));
    EXPECT_EQ(rules::stabilizationStep(0.5), 1);
    EXPECT_EQ(rules::stabilizationStep(1.5), 3);
    EXPECT_EQ(rules::stabilizationStep(9.0), 10);
    EXPECT_DOUBLE_EQ(rules::stabilizationSeconds(3), 1.5);
    EXPECT_DOUBLE_EQ(rules::stabilizationSeconds(10), 5.0);
}

}  // namespace
}  // namespace tv::ui
