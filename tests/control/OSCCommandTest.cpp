// The OSC command table and its families against a recording show: what
// each address does with and without its argument, and that a number that
// is not finite (NaN, infinity, the texts "nan" and "inf") never reaches
// the show: the command takes its default or does nothing.

#include "ControlFixture.h"

#include "control/ControlMappingStore.h"
#include "control/CueIdentifiers.h"

#include <limits>

namespace tv::control::test {
namespace {

// Float arguments that are not finite; the tests expect each one to count as if no argument had
// been sent.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

OSCArgument i(std::int32_t v) { return OSCArgument::makeInt(v); }
OSCArgument f(float v) { return OSCArgument::makeFloat(v); }
OSCArgument s(const char* v) { return OSCArgument::makeString(QString::fromUtf8(v)); }

// One message and the exact, ordered lines it must leave in the show's record; an empty list means
// the show saw nothing.
struct Row {
    const char* address;
    std::vector<OSCArgument> arguments;
    QStringList calls;
};

class OSCCommands : public ControlFixture {
protected:
    OSCCommands()
    {
        // Cues 1, 2, 3 and 5, the last named Finale, so a lookup by name and the last position
        // both land on cue 5.
        show.list = {cueNumbered("1"), cueNumbered("2"), cueNumbered("3"), cueNumbered("5", "Finale")};
        // Cue 2 starts selected, which is why /tessaro/stop/selected records stop 2.
        show.selected = show.list[1];
    }
    void check(const std::vector<Row>& rows)
    {
        for (const Row& row : rows) {
            send(QString::fromUtf8(row.address), row.arguments);
            EXPECT_EQ(takeCalls(), row.calls) << row.address << " with " << row.arguments.size() << " argument(s)";
            // Select rows replace the selection, so it is put back to cue 2 before the next row;
            // other show state, such as toggle flags, carries over between rows.
            show.selected = show.list[1];
        }
    }
};

TEST_F(OSCCommands, FiringStoppingAndSelecting)
{
    // Addresses match regardless of case, but not with a trailing slash. A missing cue makes stop
    // fall back to endAll and makes go do nothing. An empty cue part, as in /cue//go, uses the
    // selected cue.
    check({
        {"/tessaro/take", {}, {"take"}},
        {"/TESSARO/TAKE", {}, {"take"}},
        {"/tessaro/take/", {}, {}},
        {"/go", {}, {"take"}},
        {"/tessaro/go/Q5", {}, {"select 5", "take"}},
        {"/tessaro/go/99", {}, {}},
        {"/tessaro/stop", {}, {"endAll"}},
        {"/tessaro/stop", {s("3")}, {"stop 3"}},
        {"/tessaro/stop", {s("99")}, {"endAll"}},
        {"/stop", {}, {"endAll"}},
        {"/tessaro/stop/selected", {}, {"stop 2"}},
        {"/tessaro/pause", {}, {"pause"}},
        {"/resume", {}, {"resume"}},
        {"/cue/3/go", {}, {"select 3", "take"}},
        {"/cue/99/go", {}, {}},
        {"/cue/99/stop", {}, {"endAll"}},
        {"/cue/selected/go", {s("99")}, {"take"}},
        {"/cue/selected/go", {s("3")}, {"select 3", "take"}},
        {"/cue//go", {}, {"take"}},
        {"/cue/3/pause", {}, {"stop 3"}},
        {"/cue/3/resume", {}, {}},
        {"/cue/selected/pause", {}, {"playerRates 0"}},
        {"/cue/selected/unpause", {}, {"playerRates 1"}},
        {"/cue/3/select", {}, {"select 3"}},
        {"/cue//select", {s("Finale")}, {"select 5"}},
        {"/tessaro/select/first", {}, {"select 1"}},
        {"/tessaro/first", {}, {"select 1"}},
        {"/tessaro/select/last", {}, {"select 5"}},
        {"/tessaro/select/3", {}, {"select 3"}},
        {"/tessaro/next", {}, {"next"}},
        {"/tessaro/previous", {}, {"previous"}},
        {"/tessaro/pauseresume", {}, {"pause"}},
        {"/tessaro/preview/pause", {}, {"pausePreview"}},
        {"/tessaro/preview/clear", {}, {"clearPreview"}},
        {"/TESSARO/PREVIEW/MUTE", {}, {"previewMute"}},
        {"/tessaro/preview/play", {}, {"playPreview"}},
        {"/nothing/here", {}, {}},
    });
}

TEST_F(OSCCommands, SwitchesActOnlyWhenTheWantedStateDiffers)
{
    // Blackout starts on and each toggle flips the recorded flag, so the rows run: 1 leaves it on,
    // 0 turns it off, 2 does nothing, and no argument toggles it back on. Show lock starts off, so
    // the first 1 locks it and the second finds it already locked.
    show.flags[ShowToggle::blackout] = true;
    check({
        {"/tessaro/blackout", {i(1)}, {}},
        {"/tessaro/blackout", {i(0)}, {"toggle blackout"}},
        {"/tessaro/blackout", {i(2)}, {}},
        {"/tessaro/blackout", {}, {"toggle blackout"}},
        {"/tessaro/ftb", {f(kNaN)}, {"toggle ftb"}},
        {"/tessaro/showlock", {i(1)}, {"showLock"}},
        {"/showlock", {i(1)}, {}},
        {"/tessaro/projectoutput", {}, {"openOutputs"}},
    });
}

TEST_F(OSCCommands, ContinueFlagsOfANamedCue)
{
    // Cue 3 loops and jumps to cue 1; updateItem does not write back into the list, so each
    // message below starts from these flags again.
    show.list[2].isLooping = true;
    show.list[2].jumpTargetID = show.list[0].id;
    send("/cue/3/continuemode", {i(0)});
    send("/cue/3/continueMode", {i(4)});
    send("/cue/3/autoContinue", {});
    // A NaN mode sends no update, so four messages leave three updates. Mode 0 keeps loop and
    // jump, mode 4 clears every continue flag and the jump, and autoContinue with no argument sets
    // isLinked.
    send("/cue/3/continuemode", {f(kNaN)});
    ASSERT_EQ(show.updated.size(), 3u);
    EXPECT_TRUE(show.updated[0].isLooping);
    EXPECT_TRUE(show.updated[0].jumpTargetID.has_value());
    EXPECT_FALSE(show.updated[1].isLooping || show.updated[1].isLinked || show.updated[1].isLinkedUp);
    EXPECT_FALSE(show.updated[1].jumpTargetID.has_value());
    EXPECT_TRUE(show.updated[2].isLinked);
}

TEST_F(OSCCommands, NumbersThatAreNotFiniteCountAsNone)
{
    // Volume is clamped to 0..1 (1.5 gives 1, -0.2 gives 0) and read from text; the double -1e300
    // leaves no call. The fade duration 25 is recorded as 10. goto/end defaults to 10 seconds,
    // reads true as 1 and passes -3 through unchanged.
    check({
        {"/tessaro/volume", {f(1.5f)}, {"volume 1"}},
        {"/tessaro/volume", {f(-0.2f)}, {"volume 0"}},
        {"/tessaro/volume", {s("0.25")}, {"volume 0.25"}},
        {"/tessaro/volume", {}, {}},
        {"/tessaro/volume", {f(kNaN)}, {}},
        {"/tessaro/volume", {f(kInf)}, {}},
        {"/tessaro/volume", {s("nan")}, {}},
        {"/tessaro/volume", {OSCArgument::makeDouble(-1e300)}, {}},
        {"/tessaro/transition/fade", {f(25)}, {"transition fade", "transitionDuration 10"}},
        {"/tessaro/transition/fade", {}, {"transition fade"}},
        {"/tessaro/transition/fade", {f(kNaN)}, {"transition fade"}},
        {"/tessaro/transition/fade", {s("inf")}, {"transition fade"}},
        {"/tessaro/transition/cut", {}, {"transition cut"}},
        {"/tessaro/goto/end", {}, {"seekToEnd 10"}},
        {"/tessaro/goto/end", {s("2.5")}, {"seekToEnd 2.5"}},
        {"/tessaro/goto/end", {s("soon")}, {"seekToEnd 10"}},
        {"/tessaro/goto/end", {OSCArgument::makeBool(true)}, {"seekToEnd 1"}},
        {"/tessaro/goto/end", {f(-3)}, {"seekToEnd -3"}},
        {"/tessaro/goto/end", {f(kNaN)}, {"seekToEnd 10"}},
        {"/tessaro/goto/end", {f(-kInf)}, {"seekToEnd 10"}},
        {"/tessaro/goto/end", {s("nan")}, {"seekToEnd 10"}},
    });
}

TEST_F(OSCCommands, SelectedCueEditsReadTheirArgument)
{
    // Mute and loop edits carry an int: the text 1 gives 1 and 0.5 becomes 0, while NaN sends the
    // edit with no value at all.
    check({
        {"/tessaro/cue/mute", {}, {"edit mute"}},
        {"/tessaro/cue/mute", {s("1")}, {"edit mute int 1"}},
        {"/tessaro/cue/mute", {f(0.5f)}, {"edit mute int 0"}},
        {"/tessaro/cue/mute", {f(kNaN)}, {"edit mute"}},
        {"/tessaro/cue/loop", {i(1)}, {"edit loop int 1"}},
        {"/tessaro/cue/gravity", {s("FILL")}, {"edit gravity text FILL"}},
        {"/tessaro/cue/color", {}, {"edit color"}},
        {"/tessaro/cue/continuemode", {i(2)}, {"edit continueMode int 2"}},
        {"/tessaro/cue/rate/reset", {}, {"edit rateReset"}},
        {"/tessaro/cue/scale/reset", {}, {"edit scaleReset"}},
        {"/tessaro/cue/3", {}, {}},
    });
    for (const char* address : {"/tessaro/cue/volume", "/tessaro/cue/volume/bump", "/tessaro/cue/rate",
                                "/tessaro/cue/rate/bump", "/tessaro/cue/scale/x/bump", "/tessaro/cue/scale/y/bump"}) {
        // mid(13) drops the 13 characters of /tessaro/cue/, so /tessaro/cue/rate/bump becomes
        // rate/bump and then rateBump.
        const QString kind = QString::fromLatin1(address).mid(13).replace(QStringLiteral("/bump"), QStringLiteral("Bump"));
        // The scale bumps keep an inner slash after the replace, as in scale/xBump, so they are
        // mapped to the edit names by hand.
        const QString name = kind == QStringLiteral("scale/xBump")   ? QStringLiteral("scaleXBump")
                             : kind == QStringLiteral("scale/yBump") ? QStringLiteral("scaleYBump")
                                                                     : kind;
        const QString edit = QStringLiteral("edit ") + name;
        // Every number edit passes 0.5 through and sends no value for an absent argument or any
        // infinite or NaN one, whether float or text.
        check({
            {address, {f(0.5f)}, {edit + QStringLiteral(" number 0.5")}},
            {address, {}, {edit}},
            {address, {f(kNaN)}, {edit}},
            {address, {f(kInf)}, {edit}},
            {address, {f(-kInf)}, {edit}},
            {address, {s("nan")}, {edit}},
            {address, {s("-inf")}, {edit}},
        });
    }
}

// goCue with the unknown 99 records nothing. Master volume texts above 1 are read as percentages,
// so 64 gives 0.64 and 1.5 gives 0.015. Values up to 1 are kept and negatives become 0. A leading
// space or a non-finite text is rejected.
TEST_F(OSCCommands, MappedActionsAndMasterVolumeTexts)
{
    manager().performAction(model::MIDIActionType::stop, {});
    manager().performAction(model::MIDIActionType::goCue, QStringLiteral("3"));
    manager().performAction(model::MIDIActionType::goCue, QStringLiteral("99"));
    EXPECT_EQ(takeCalls(), (QStringList{"endAll", "select 3", "take"}));
    const std::pair<const char*, const char*> levels[] = {{"100", "volume 1"}, {"64", "volume 0.64"},
                                                          {"0.5", "volume 0.5"}, {"1.5", "volume 0.015"},
                                                          {"-3", "volume 0"},  {"abc", nullptr},
                                                          {" 5", nullptr},     {"nan", nullptr},
                                                          {"inf", nullptr},    {"-inf", nullptr}};
    for (const auto& [text, call] : levels) {
        manager().performAction(model::MIDIActionType::masterVolume, QString::fromLatin1(text));
        EXPECT_EQ(takeCalls(), call ? QStringList{QString::fromLatin1(call)} : QStringList{}) << text;
    }
    // A NaN level reported by the MIDI engine reaches no setMasterVolume call.
    manager().midiEngineDidSetMasterVolume(kNaN);
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(OSCCommands, ProgramChangesFindTheFirstCueFromZeroOrOne)
{
    show.list = {cueNumbered("10"), cueNumbered("20"), cueNumbered("30")};
    // Programs 0 and 1 both fire the first cue; program 2 fires the second.
    for (qint64 program : {0, 1}) {
        manager().handleProgramChange(program);
        EXPECT_EQ(takeCalls(), (QStringList{"select 10", "take"})) << program;
    }
    manager().handleProgramChange(2);
    EXPECT_EQ(takeCalls(), (QStringList{"select 20", "take"}));
    // In mapping mode neither a program change nor a mapped take reaches the show.
    show.mappingMode = true;
    manager().handleProgramChange(1);
    manager().performAction(model::MIDIActionType::take, {});
    EXPECT_EQ(takeCalls(), QStringList{});
}

TEST_F(OSCCommands, LearningReplacesTheArmedActionsMappingOnly)
{
    (void)manager();
    std::vector<model::MIDINoteMapping> notes = {
        {QUuid::createUuid(), 40, -1, model::MIDIActionType::goCue, QStringLiteral("12")},
        {QUuid::createUuid(), 50, -1, model::MIDIActionType::take, QString()}};
    manager().setNoteMappings(notes);
    manager().learnMIDINote(50, 3);  // mapping mode off: nothing is learnt
    show.mappingMode = true;
    show.mappingAction = model::MIDIActionType::goCue;
    show.mappingTarget = QStringLiteral("12");
    // With goCue on 12 armed, learning note 50 on channel 3 removes the old goCue mapping on note
    // 40. It appends the new one after the take mapping, which keeps its place.
    manager().learnMIDINote(50, 3);
    ASSERT_EQ(midi->notes.size(), 2u);
    EXPECT_EQ(midi->notes[0].actionType, model::MIDIActionType::take);
    EXPECT_EQ(midi->notes[1].note, 50);
    EXPECT_EQ(midi->notes[1].channel, 3);
    EXPECT_EQ(midi->notes[1].targetIdentifier, QStringLiteral("12"));
    // The armed action is cleared after one learn, so the later note 51 adds nothing.
    EXPECT_FALSE(show.mappingAction.has_value());
    manager().learnMIDINote(51, 0);
    EXPECT_EQ(midi->notes.size(), 2u);
    // Stored as a list value under the engine's key.
    manager().mappings().flush();
    EXPECT_EQ(defaults->listValue(QStringLiteral("midiNoteMappings"))->size(), 2);
}

TEST_F(OSCCommands, CompositorCommandsDriveTheModel)
{
    // A timeline from the compositor tests' helper, with the marker Intro at 4 seconds and the
    // marker named 1 at 8 seconds.
    model::CompositionTimeline timeline = compositor::editing_test::compositionOf({{{0.0, 20.0}, {20.0, 30.0}}});
    model::CompositionMarker first{QUuid::createUuid(), QStringLiteral("Intro"), 4.0, model::CueColor::red};
    model::CompositionMarker second{QUuid::createUuid(), QStringLiteral("1"), 8.0, model::CueColor::red};
    timeline.markers = {first, second};
    auto& model = compositorModel(timeline);
    const QUuid layerID = model.timeline().tracks[0].layers[0].id;
    // The timecode text 00:00:01:15 gives 1.5. A nudge moves by 1 by default and stops at 0 (2.5
    // minus 5). Non-finite seeks leave 12.25, while non-finite nudges fall back to +1. cue/1 finds
    // the marker named 1, intro finds Intro whatever the case, and the argument 2 takes the second
    // marker.
    struct Step {
        const char* address;
        std::vector<OSCArgument> arguments;
        double scrubTime;
    } steps[] = {
        {"/compositor/seek", {s("00:00:01:15")}, 1.5},
        {"/compositor/nudge", {}, 2.5},
        {"/compositor/nudge", {f(-5)}, 0.0},
        {"/compositor/seek", {f(12.25f)}, 12.25},
        {"/compositor/seek", {f(kNaN)}, 12.25},
        {"/compositor/seek", {s("nan")}, 12.25},
        {"/compositor/seek", {s("inf")}, 12.25},
        {"/compositor/nudge", {f(kInf)}, 13.25},
        {"/compositor/nudge", {s("nan")}, 14.25},
        {"/compositor/cue/1", {}, 8.0},
        {"/compositor/cue/intro", {}, 4.0},
        {"/compositor/cue", {s("2")}, 8.0},
        {"/compositor/gotostart", {}, 0.0},
    };
    for (const Step& step : steps) {
        send(QString::fromLatin1(step.address), step.arguments);
        EXPECT_DOUBLE_EQ(model.scrubTime(), step.scrubTime) << step.address;
    }
    send("/compositor/zoom/in");
    EXPECT_EQ(model.pixelsPerSecond(), 40.0);
    send("/compositor/snapping", {i(0)});
    EXPECT_FALSE(model.isSnappingEnabled());
    send("/compositor/loop");
    EXPECT_TRUE(model.isLoopPlaybackEnabled());
    send("/compositor/marker/add");
    EXPECT_EQ(model.timeline().markers.size(), 3u);

    model.setSelectedLayerID(layerID);
    const double opacity = model.timeline().tracks[0].layers[0].opacity;
    // After the -0.25 bump, the NaN opacity bump applies a step of 0.05, capped at 1. The inf x
    // bump and the NaN rotation bump are expected to leave x at 0.01 and rotation at 1.0.
    send("/compositor/layer/opacity/bump", {f(-0.25f)});
    send("/compositor/layer/opacity/bump", {f(kNaN)});
    send("/compositor/layer/x/bump", {s("inf")});
    send("/compositor/layer/rotation/bump", {f(kNaN)});
    const model::Layer& layer = model.timeline().tracks[0].layers[0];
    EXPECT_DOUBLE_EQ(layer.opacity, std::min(opacity - 0.25 + 0.05, 1.0));
    EXPECT_DOUBLE_EQ(layer.x, 0.01);
    EXPECT_DOUBLE_EQ(layer.rotation, 1.0);
    // Layer 1 in the address reaches the first layer of the first track.
    send("/compositor/layer/1/mute", {i(1)});
    EXPECT_TRUE(model.timeline().tracks[0].layers[0].isAudioMuted);
    send("/compositor/timecode/chase");
    EXPECT_TRUE(manager().isTimecodeChaseEnabled());
}

// With no compositor attached, compositor commands reach neither a model nor the show, but
// timecode chase is still switched on.
TEST_F(OSCCommands, CommandsWaitForTheCompositor)
{
    send("/compositor/seek", {f(3)});
    send("/tessaro/compositor/toggle");
    EXPECT_EQ(takeCalls(), QStringList{});
    send("/compositor/timecode/chase", {i(1)});
    EXPECT_TRUE(manager().isTimecodeChaseEnabled());
}

TEST(CueIdentifiers, PassesInOrderOverTheWholeList)
{
    // Item 4 has the cue number 7 but the name 2, and found("2") returning cue 2 shows the
    // cue-number pass wins over names.
    std::vector<model::PlaylistItem> items = {cueNumbered("1"), cueNumbered("1.1"), cueNumbered("2"),
                                              cueNumbered("7", "2")};
    auto found = [&](const QString& text) {
        const auto cue = findPlaylistItem(items, text);
        return cue ? cue->cueID : QStringLiteral("none");
    };
    // Surrounding spaces are trimmed and a blank text finds nothing. 1.10 finds 1.1, a Q prefix is
    // ignored, 4 falls through to the fourth position, and a lowercase id string finds its cue.
    EXPECT_EQ(found(" 7 "), "7");
    EXPECT_EQ(found("   "), "none");
    EXPECT_EQ(found("1.10"), "1.1");
    EXPECT_EQ(found("Q2"), "2");
    EXPECT_EQ(found("2"), "2");
    EXPECT_EQ(found("0"), "none");
    EXPECT_EQ(found("-1"), "1");  // the cue-number pass drops the sign; no position -1
    EXPECT_EQ(found("4"), "7");
    EXPECT_EQ(found("nan"), "none");
    EXPECT_EQ(found(items[3].id.toString(QUuid::WithoutBraces).toLower()), "7");
}

}  // namespace
}  // namespace tv::control::test
