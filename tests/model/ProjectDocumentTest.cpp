/*
 * Tests how project and composition documents turn into JSON and back, and how document types and
 * recent-project entries behave. The helpers at the top build fixed sample data. The full project
 * fills all nine top-level keys, and the same timeline appears both as the stage timeline and
 * inside a composition item. Most tests encode or decode a ProjectData and then compare it with a
 * freshly built value or with an exact error string. Error strings give a dotted key path, with
 * array positions as [n], followed by the reason.
 */
#include "model/CompositionProjectData.h"
#include "model/DocumentType.h"
#include "model/ProjectData.h"
#include "model/RecentProject.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace tv::model;

namespace {

// Parses text into a JSON object. A parse error is reported as a non-fatal test failure with Qt's
// message, and the test goes on with whatever object the document holds, which is empty when
// parsing failed.
QJsonObject parseProjectDocument(const char* text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// QUuid parsing ignores hex case, so the lower-case ids in the hand-written document compare equal
// to the upper-case ids built here.
QUuid uuid(const char* text) { return QUuid::fromString(QLatin1StringView(text)); }

// Gives each of these settings fields its own value, so a field lost on a round trip shows up as
// an inequality. gotoPresets holds four entries, which lets the non-finite test overwrite index 2.
ProjectSettingsConfig sampleSettings()
{
    ProjectSettingsConfig s;
    s.appTheme = QStringLiteral("Dusk");
    s.themeBrightness = 0.3;
    s.transitionDuration = 1.0;
    s.transitionType = QStringLiteral("dipBlack");
    s.isProjectOutputAlwaysOnTop = true;
    s.enable10BitRendering = true;
    s.gotoPresets = {5, 10, 30, 60};
    s.defaultFadeInDuration = 0.5;
    s.defaultFadeOutDuration = 1.5;
    s.defaultIsLooping = true;
    s.defaultAutoPlayFiresImmediately = false;
    s.defaultVideoGravity = QStringLiteral("fill");
    s.autoSaveInterval = 10;
    return s;
}

// Builds one timeline with one track holding one layer, plus one marker. Because every id is
// fixed, two calls give equal values, and the tests rely on that when they compare decoded
// timelines with a fresh sampleTimeline().
CompositionTimeline sampleTimeline()
{
    Layer layer;
    layer.id = uuid("11111111-2222-3333-4444-555555555555");
    layer.source = PlaylistItem(QUrl::fromLocalFile(QStringLiteral("/media/backdrop.mov")), QString(), MediaType::video);
    layer.source.id = uuid("91111111-2222-3333-4444-555555555555");  // the same cue in every sample
    layer.x = 0.25;
    layer.width = 0.5;
    layer.timelineOut = 30.0;
    layer.title = QStringLiteral("Backdrop");
    layer.warpMesh = ProjectionWarpMesh(true, 3, 3);
    // One opacity keyframe, so the keyframe list is encoded and decoded with real content rather
    // than as an empty list.
    layer.keyframes.emplace_back(uuid("21111111-2222-3333-4444-555555555555"), KeyframeProperty::opacity, 2.0, 0.5);

    CompositionTrack track;
    track.id = uuid("31111111-2222-3333-4444-555555555555");
    track.name = QStringLiteral("Video 1");
    track.layers.push_back(layer);

    CompositionTimeline timeline;
    timeline.id = uuid("41111111-2222-3333-4444-555555555555");
    timeline.name = QStringLiteral("Main stage");
    timeline.tracks.push_back(track);
    CompositionMarker marker;
    marker.id = uuid("51111111-2222-3333-4444-555555555555");
    marker.time = 12.0;
    timeline.markers.push_back(marker);
    return timeline;
}

// A project that fills all nine keys, as a save from the live state does.
ProjectData fullProject()
{
    // The space in this path checks that the file URL reads back to the same value after it has
    // been written as JSON text.
    PlaylistItem video(QUrl::fromLocalFile(QStringLiteral("/media/opening clip.mov")), QStringLiteral("Opening"),
                       MediaType::video);
    video.id = uuid("A1111111-2222-3333-4444-555555555555");
    video.cueID = QStringLiteral("1.5");
    video.duration = 93.5;
    video.fadeInDuration = 2.0;
    video.cueColor = CueColor::green;
    // JSON has no byte type, so these bookmark bytes test that binary data survives the text round
    // trip.
    video.bookmarkData = QByteArray("bookmark-bytes");
    video.parametricEQBands = std::vector<ParametricEQBand>{ParametricEQBand{1000.0F, -3.0F, 1.0F, true}};

    PlaylistItem composition(QUrl::fromLocalFile(QStringLiteral("/shows/stage-look")), QStringLiteral("Stage look"),
                             MediaType::composition);
    composition.id = uuid("B1111111-2222-3333-4444-555555555555");
    // The composition item shares an immutable timeline. The round-trip test checks that decoding
    // rebuilds this pointer and that its contents equal a new sampleTimeline().
    composition.compositionTimeline = std::make_shared<const CompositionTimeline>(sampleTimeline());

    CanvasDisplayConfig display;
    display.id = uuid("61111111-2222-3333-4444-555555555555");
    display.name = QStringLiteral("Output 1");
    display.resolution = QStringLiteral("1920 x 1080");
    display.colorSpace = QStringLiteral("Display P3");
    display.roleLabel = QStringLiteral("OUT 1");
    display.sliceWidth = 0.5;
    display.boundPhysicalDisplayID = 69733378u;
    display.warpMesh = ProjectionWarpMesh(true, 4, 3);
    display.signalType = QStringLiteral("fill");

    WatchfolderConfig folder;
    folder.id = uuid("71111111-2222-3333-4444-555555555555");
    folder.name = QStringLiteral("Incoming");
    folder.url = QUrl::fromLocalFile(QStringLiteral("/shows/incoming"));
    folder.targetAction = WatchfolderTargetAction::addToGroup(QStringLiteral("Late adds"));
    folder.colorTag = CueColor::blue;
    folder.stabilizationDelaySeconds = 1.5;
    // A fractional reference date. The hand-written test shows that a whole number decodes into
    // this type as well.
    folder.lastScanned = ReferenceDate{787000000.5};

    StageCompositorStateConfig state;
    state.isCompositorMode = true;
    // Points the editor state at the composition item in this same project, so the sample keeps
    // its ids consistent across blocks.
    state.editingItemID = composition.id;
    state.trackHeight = 68;
    state.pixelsPerSecond = 80;
    // Keyed by the layer id used in sampleTimeline, with one unfolded curve name.
    state.unfoldedCurves[uuid("11111111-2222-3333-4444-555555555555")] = {QStringLiteral("opacity")};
    state.selectedLayerID = uuid("11111111-2222-3333-4444-555555555555");
    state.selectedLayerIDs = std::vector<QUuid>{uuid("11111111-2222-3333-4444-555555555555")};
    state.scrubTime = 4.25;

    ExternalControlConfig control;
    control.oscServerPort = 53000;
    control.oscServerEnabled = true;
    control.isTimecodeChaseEnabled = false;
    control.ltcEngineEnabled = false;
    control.artNetEnabled = true;
    control.artNetUniverse = 1;
    control.artNetMappings = std::vector<ArtNetDMXMapping>{
        {uuid("81111111-2222-3333-4444-555555555555"), 10, MIDIActionType::goCue, QStringLiteral("1.5")}};
    control.midiEnabled = false;
    // The role is stored as display text. The round-trip test expects role() to map this exact
    // string to SyncRedundancyRole::backup.
    control.stageSyncRole = QStringLiteral("Backup (Hot Standby)");
    control.stageSyncPeerIPAddress = QStringLiteral("192.168.1.20");
    control.stageSyncPort = 9500;
    control.stageSyncAutoTakeoverEnabled = true;

    OutputRoutingConfig routing;
    routing.ndiBoundOutputIndex = 0;
    routing.selectedScreenIndex = 0;
    routing.canvasDistributionMode = QStringLiteral("Independent Matrix");
    routing.canvasResolutionPreset = QStringLiteral("1920x1080");
    routing.canvasGridColumns = 2;
    routing.canvasGridRows = 1;
    routing.enableEdgeBlending = false;
    routing.warpMode = QStringLiteral("Perspective");
    routing.videoWallGravity = QStringLiteral("fit");
    routing.edgeBlendPower = 2.2;

    // The arguments are version, items, and then seven optional blocks in key order: displays,
    // watchfolders, timeline, state, settings, control and routing. That makes nine top-level keys
    // in all.
    return ProjectData(1, {video, composition}, std::vector<CanvasDisplayConfig>{display},
                       std::vector<WatchfolderConfig>{folder}, sampleTimeline(), state, sampleSettings(), control,
                       routing);
}

}  // namespace

// Encode, decode and encode again must agree. The second encoding must equal the first and the
// third decode must equal the second, so one trip through JSON reaches a stable form.
TEST(ProjectData, FullNineBlockProjectRoundTrips)
{
    const ProjectData project = fullProject();
    auto encoded = project.toJson();
    ASSERT_TRUE(encoded) << encoded.error().toStdString();
    // One key per constructor argument, since every optional block is engaged in fullProject.
    EXPECT_EQ(encoded->size(), 9);

    // Through compact text, as the document service writes and reads it.
    const QByteArray text = QJsonDocument(*encoded).toJson(QJsonDocument::Compact);
    // The compact text comes from Qt serializing a valid object, so this parse is not checked
    // separately.
    auto decoded = ProjectData::fromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, project);
    ASSERT_EQ(decoded->items().size(), 2u);
    // Item order is kept, so index 1 is the composition item, and its timeline pointer must be set
    // after decoding.
    ASSERT_TRUE(decoded->items()[1].compositionTimeline);
    EXPECT_EQ(*decoded->items()[1].compositionTimeline, sampleTimeline());
    EXPECT_EQ(decoded->externalControlSettings()->role(), SyncRedundancyRole::backup);

    auto again = decoded->toJson();
    ASSERT_TRUE(again);
    // QJsonObject equality compares keys and values regardless of insertion order, so this checks
    // content and not layout.
    EXPECT_EQ(*again, *encoded);
    auto third = ProjectData::fromJson(*again);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, *decoded);
}

// A document as another writer lays it out: lower-case identifiers, the
// curve map as alternating keys and values, whole numbers for doubles.
TEST(ProjectData, HandWrittenNineKeyDocumentDecodes)
{
    // Numbers such as 2, 0 and 787000000 fill double fields. Extra keys such as hardwareModel and
    // keystoneTLX appear inside a display. stageCompositorTimeline is an empty object, and the two
    // control blocks carry only one or two keys each.
    const char* text = R"json({
        "version": 1,
        "items": [{"id": "a1111111-2222-3333-4444-555555555555", "url": "file:///media/a.mov", "name": "A"}],
        "canvasDisplays": [{"id": "61111111-2222-3333-4444-555555555555", "name": "Output 1", "hardwareModel": "",
                            "resolution": "1920 x 1080", "colorSpace": "Display P3", "roleLabel": "OUT 1",
                            "keystoneTLX": 0, "signalType": "key"}],
        "watchfolders": [{"id": "71111111-2222-3333-4444-555555555555", "name": "In", "url": "file:///in",
                          "isEnabled": true, "recursive": false, "targetAction": {"appendToPlaylist": {}},
                          "autoRelinkMissingCues": true, "colorTag": "blue", "stabilizationDelaySeconds": 2,
                          "lastScanned": 787000000, "detectedFileCount": 0, "importedFileCount": 3}],
        "stageCompositorTimeline": {},
        "stageCompositorState": {"isCompositorMode": false, "trackHeight": 44, "pixelsPerSecond": 50,
                                 "isSnappingEnabled": true, "isTimecodeChaseEnabled": false,
                                 "timecodeChaseOffset": 0,
                                 "unfoldedCurves": ["11111111-2222-3333-4444-555555555555", ["volume"]],
                                 "scrubTime": 0},
        "projectSettings": {"appTheme": "Light Mode", "themeBrightness": 0, "transitionDuration": 0,
                            "transitionType": "cut", "isProjectOutputAlwaysOnTop": false,
                            "enable10BitRendering": false, "gotoPresets": [], "defaultFadeInDuration": 0,
                            "defaultFadeOutDuration": 0, "defaultIsLooping": false,
                            "defaultAutoPlayFiresImmediately": false, "defaultVideoGravity": "fit",
                            "autoSaveInterval": 0},
        "externalControlSettings": {"stageSyncRole": "Standalone", "oscServerPort": 53000},
        "outputRoutingSettings": {"canvasGridColumns": 0}
    })json";
    auto project = ProjectData::fromJson(parseProjectDocument(text));
    ASSERT_TRUE(project) << project.error().toStdString();
    ASSERT_EQ(project->items().size(), 1u);
    // The lower-case id in the text equals the upper-case id built by the helper.
    EXPECT_EQ(project->items()[0].id, uuid("A1111111-2222-3333-4444-555555555555"));
    ASSERT_TRUE(project->canvasDisplays());
    // The stored text "key" resolves to OutputSignalType::keyOnly through effectiveSignalType.
    EXPECT_EQ(project->canvasDisplays()->at(0).effectiveSignalType(), OutputSignalType::keyOnly);
    EXPECT_EQ(project->watchfolders()->at(0).lastScanned, ReferenceDate{787000000});
    // The alternating array [layerId, ["volume"]] decodes into a map entry from that layer id to
    // the list of curve names.
    EXPECT_EQ(project->stageCompositorState()->unfoldedCurves.at(uuid("11111111-2222-3333-4444-555555555555")),
              std::vector<QString>{QStringLiteral("volume")});
    // The theme name is stored as display text with a space, and theme() maps it to the enum
    // value.
    EXPECT_EQ(project->projectSettings()->theme(), AppTheme::lightMode);
    EXPECT_EQ(project->externalControlSettings()->role(), SyncRedundancyRole::standalone);
    EXPECT_EQ(project->outputRoutingSettings()->canvasGridColumns, 0);

    auto reencoded = project->toJson();
    ASSERT_TRUE(reencoded);
    // Every block that was present, even the empty timeline object, is present again after
    // re-encoding, so all nine keys come back.
    EXPECT_EQ(reencoded->size(), 9);
    EXPECT_EQ(*ProjectData::fromJson(*reencoded), *project);
}

// With only items given, version takes the value 1 and each of the seven optional blocks stays
// disengaged.
TEST(ProjectData, ItemsAloneDecodeWithEveryBlockAbsent)
{
    auto project = ProjectData::fromJson(parseProjectDocument(R"({"items":[]})"));
    ASSERT_TRUE(project) << project.error().toStdString();
    EXPECT_EQ(project->version(), 1);
    EXPECT_TRUE(project->items().empty());
    EXPECT_FALSE(project->canvasDisplays());
    EXPECT_FALSE(project->watchfolders());
    EXPECT_FALSE(project->stageCompositorTimeline());
    EXPECT_FALSE(project->stageCompositorState());
    EXPECT_FALSE(project->projectSettings());
    EXPECT_FALSE(project->externalControlSettings());
    EXPECT_FALSE(project->outputRoutingSettings());
    auto encoded = project->toJson();
    ASSERT_TRUE(encoded);
    // Disengaged blocks write no key at all, not null. QJsonObject keeps its keys sorted, so
    // "items" comes before "version" in the compact text.
    EXPECT_EQ(QJsonDocument(*encoded).toJson(QJsonDocument::Compact), QByteArray(R"({"items":[],"version":1})"));
    // The result equals a default-constructed ProjectData, so the defaults are an empty item list,
    // version 1 and no blocks.
    EXPECT_EQ(*project, ProjectData());
}

// A null version falls back to 1, and any integer, including a negative one, is taken as it
// stands. Only a non-integer number fails, with the path "version".
TEST(ProjectData, VersionIsNotInspected)
{
    struct Case {
        const char* json;
        qint64 version;
    };
    const Case cases[] = {
        {R"({"items":[],"version":null})", 1},
        {R"({"items":[],"version":7})", 7},
        {R"({"items":[],"version":-3})", -3},
    };
    for (const auto& c : cases) {
        auto project = ProjectData::fromJson(parseProjectDocument(c.json));
        ASSERT_TRUE(project) << c.json;
        EXPECT_EQ(project->version(), c.version) << c.json;
    }
    auto fractional = ProjectData::fromJson(parseProjectDocument(R"({"items":[],"version":1.5})"));
    ASSERT_FALSE(fractional);
    // failure() exposes the structured error, whose path field holds just the key path without the
    // message text.
    EXPECT_EQ(fractional.failure().path, QStringLiteral("version"));
}

// An empty array gives an engaged but empty list, while null is treated like a missing key. That
// difference makes the project unequal to the default and makes the list re-encode as [].
TEST(ProjectData, EmptyListDiffersFromAbsentList)
{
    auto empty = ProjectData::fromJson(parseProjectDocument(R"({"items":[],"canvasDisplays":[],"watchfolders":null})"));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(empty->canvasDisplays());
    EXPECT_TRUE(empty->canvasDisplays()->empty());
    EXPECT_FALSE(empty->watchfolders());
    EXPECT_NE(*empty, ProjectData());
    EXPECT_EQ(empty->toJson()->value(QLatin1StringView("canvasDisplays")), QJsonArray());
}

// Empty control and routing objects decode to default-constructed configs, so none of their keys
// is required there. An unknown top-level key does not cause a failure.
TEST(ProjectData, EmptyControlAndRoutingBlocksLoad)
{
    auto project = ProjectData::fromJson(
        parseProjectDocument(R"({"items":[],"outputRoutingSettings":{},"externalControlSettings":{},"futureBlock":{"x":1}})"));
    ASSERT_TRUE(project) << project.error().toStdString();
    // Comparing an optional with a plain value is true only when the optional is engaged and
    // equal, so these lines also prove the blocks are present.
    EXPECT_EQ(project->outputRoutingSettings(), OutputRoutingConfig{});
    EXPECT_EQ(project->externalControlSettings(), ExternalControlConfig{});
}

// Each case starts from the full encoding, changes one thing, and must fail with exactly the given
// message. This shows that an error inside an optional block fails the whole document rather than
// dropping the block.
TEST(ProjectData, AFailureInsideAPresentBlockFailsTheDocument)
{
    auto full = fullProject().toJson();
    ASSERT_TRUE(full);

    struct Case {
        const char* description;
        std::function<void(QJsonObject&)> edit;
        const char* error;
    };
    // value() returns a copy of the block, so the edited copy has to be written back into root. An
    // Undefined value means the key is removed instead of set.
    const auto editBlock = [](QJsonObject& root, const char* block, const char* key, const QJsonValue& value) {
        QJsonObject object = root.value(QLatin1StringView(block)).toObject();
        if (value.isUndefined())
            object.remove(QLatin1StringView(key));
        else
            object.insert(QLatin1StringView(key), value);
        root.insert(QLatin1StringView(block), object);
    };
    // A missing key and a null key give the same message. The port is checked against 0...65535,
    // and type errors name both the expected JSON type and the one found.
    const Case cases[] = {
        {"items missing", [](QJsonObject& r) { r.remove(QLatin1StringView("items")); },
         "items: required key is missing or null"},
        {"items null", [](QJsonObject& r) { r.insert(QLatin1StringView("items"), QJsonValue::Null); },
         "items: required key is missing or null"},
        {"settings without autoSaveInterval",
         [&](QJsonObject& r) { editBlock(r, "projectSettings", "autoSaveInterval", QJsonValue(QJsonValue::Undefined)); },
         "projectSettings.autoSaveInterval: required key is missing or null"},
        {"state without scrubTime",
         [&](QJsonObject& r) { editBlock(r, "stageCompositorState", "scrubTime", QJsonValue(QJsonValue::Undefined)); },
         "stageCompositorState.scrubTime: required key is missing or null"},
        {"port out of range", [&](QJsonObject& r) { editBlock(r, "externalControlSettings", "oscServerPort", 70000); },
         "externalControlSettings.oscServerPort: integer 70000 is outside 0...65535"},
        {"routing wrong type",
         [&](QJsonObject& r) { editBlock(r, "outputRoutingSettings", "enableEdgeBlending", QStringLiteral("no")); },
         "outputRoutingSettings.enableEdgeBlending: expected Boolean but found string"},
        {"display without name",
         [](QJsonObject& r) {
             // Arrays are also copies here: the element is taken out, edited, put back into the
             // array, and the array is then written back into root.
             QJsonArray displays = r.value(QLatin1StringView("canvasDisplays")).toArray();
             QJsonObject first = displays.at(0).toObject();
             first.remove(QLatin1StringView("name"));
             displays.replace(0, first);
             r.insert(QLatin1StringView("canvasDisplays"), displays);
         },
         "canvasDisplays[0].name: required key is missing or null"},
        {"watch folder wrong type",
         [](QJsonObject& r) {
             QJsonArray folders = r.value(QLatin1StringView("watchfolders")).toArray();
             QJsonObject first = folders.at(0).toObject();
             first.insert(QLatin1StringView("recursive"), 1);
             folders.replace(0, first);
             r.insert(QLatin1StringView("watchfolders"), folders);
         },
         "watchfolders[0].recursive: expected Boolean but found number"},
        {"timeline not an object",
         [](QJsonObject& r) { r.insert(QLatin1StringView("stageCompositorTimeline"), QJsonArray()); },
         "stageCompositorTimeline: expected object but found array"},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so edits never pile up from one case to the next.
        QJsonObject root = *full;
        c.edit(root);
        auto r = ProjectData::fromJson(root);
        ASSERT_FALSE(r) << c.description;
        EXPECT_EQ(r.error(), QString::fromUtf8(c.error)) << c.description;
    }
}

// NaN has no JSON form, so encoding fails, and the error path names the block, the key and the
// index 2 that was set to NaN. Every other block is left out so that this is the only failure.
TEST(ProjectData, NonFiniteValueFailsEncodingWithItsPath)
{
    ProjectSettingsConfig settings = sampleSettings();
    settings.gotoPresets[2] = std::numeric_limits<double>::quiet_NaN();
    const ProjectData project(1, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt, settings, std::nullopt,
                              std::nullopt);
    auto r = project.toJson();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("projectSettings.gotoPresets[2]: cannot encode a non-finite number"));
}

// ProjectData works as an ordinary value for ObjectWriter::put and ObjectReader::required, so a
// project can sit under any key of a larger object. The reader records a failure instead of
// returning one, so ok() must be checked.
TEST(ProjectData, EmbedsInAnotherDocument)
{
    const ProjectData project = fullProject();
    json::ObjectWriter writer;
    writer.put(QLatin1StringView("projectData"), project);
    auto snapshot = writer.finishObject();
    ASSERT_TRUE(snapshot);
    json::ObjectReader reader(*snapshot);
    const ProjectData restored = reader.required<ProjectData>(QLatin1StringView("projectData"));
    ASSERT_TRUE(reader.ok()) << reader.failure().text().toStdString();
    EXPECT_EQ(restored, project);
}

// A document holding only a timeline decodes with version 1 and the four optional fields empty.
// Encoding it again writes just those two keys, in sorted order.
TEST(CompositionProjectData, TimelineAloneDecodes)
{
    auto timeline = sampleTimeline().toJson();
    ASSERT_TRUE(timeline);
    auto document = CompositionProjectData::fromJson(QJsonObject{{QStringLiteral("timeline"), *timeline}});
    ASSERT_TRUE(document) << document.error().toStdString();
    EXPECT_EQ(document->version, 1);
    EXPECT_EQ(document->timeline, sampleTimeline());
    EXPECT_FALSE(document->canvasWidth);
    EXPECT_FALSE(document->canvasHeight);
    EXPECT_FALSE(document->createdAt);
    EXPECT_FALSE(document->modifiedAt);
    auto encoded = document->toJson();
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->keys(), (QStringList{QStringLiteral("timeline"), QStringLiteral("version")}));
}

// Sets every field, then checks that the timeline is required and that dates must be numbers.
TEST(CompositionProjectData, EveryFieldRoundTripsAndTimelineIsRequired)
{
    CompositionProjectData document;
    document.version = 1;
    document.timeline = sampleTimeline();
    document.canvasWidth = 3840;
    document.canvasHeight = 1080;
    document.createdAt = ReferenceDate{700000000.125};
    document.modifiedAt = ReferenceDate{787000000.0};
    auto encoded = document.toJson();
    ASSERT_TRUE(encoded);
    // Dates are written as plain seconds, and the fraction .125 survives without rounding.
    EXPECT_EQ(encoded->value(QLatin1StringView("createdAt")).toDouble(), 700000000.125);
    auto decoded = CompositionProjectData::fromJson(*encoded);
    ASSERT_TRUE(decoded) << decoded.error().toStdString();
    EXPECT_EQ(*decoded, document);

    QJsonObject missing = *encoded;
    missing.remove(QLatin1StringView("timeline"));
    auto r = CompositionProjectData::fromJson(missing);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), QStringLiteral("timeline: required key is missing or null"));

    QJsonObject textDate = *encoded;
    // A text timestamp is rejected because dates are read only as numbers.
    textDate.insert(QLatin1StringView("modifiedAt"), QStringLiteral("2026-12-13T10:00:00Z"));
    auto dateFailure = CompositionProjectData::fromJson(textDate);
    ASSERT_FALSE(dateFailure);
    EXPECT_EQ(dateFailure.error(), QStringLiteral("modifiedAt: expected number but found string"));
}

// Checks the fixed identifier and extension strings of both document types.
TEST(DocumentType, IdentifiersAndExtensions)
{
    EXPECT_EQ(projectDocumentType().identifier, QStringLiteral("com.tessarovanta.tsvq"));
    EXPECT_EQ(projectDocumentType().fileExtension, QStringLiteral("tsvq"));
    EXPECT_EQ(compositionDocumentType().identifier, QStringLiteral("com.tessarovanta.tsvqc"));
    EXPECT_EQ(compositionDocumentType().fileExtension, QStringLiteral("tsvqc"));
    // Both calls return the same address, so the function hands out a reference to one shared
    // object rather than building a new one each time.
    EXPECT_EQ(&projectDocumentType(), &projectDocumentType());
}

// Equality and qHash look only at the path. Entries that differ only in bookmark are equal and
// hash alike, so the set of three entries holds two.
TEST(RecentProject, IdentityIsThePathAlone)
{
    const RecentProject a = RecentProject::fromPath(QStringLiteral("/shows/Gala 2026.tsvq"), QByteArray("one"));
    const RecentProject b = RecentProject::fromPath(QStringLiteral("/shows/Gala 2026.tsvq"), QByteArray("two"));
    const RecentProject c = RecentProject::fromPath(QStringLiteral("/shows/Other.tsvq"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    QSet<RecentProject> set{a, b, c};
    EXPECT_EQ(set.size(), 2);
}

// fromPath uses the path as id, turns it into a file URL, and takes the file name without its last
// extension as the name, so "Gala.v2" keeps its inner dot.
TEST(RecentProject, BuiltFromAStoredPath)
{
    const RecentProject entry = RecentProject::fromPath(QStringLiteral("/shows/Gala.v2.tsvq"), QByteArray("bm"));
    EXPECT_EQ(entry.id, QStringLiteral("/shows/Gala.v2.tsvq"));
    EXPECT_EQ(entry.name, QStringLiteral("Gala.v2"));
    EXPECT_EQ(entry.url, QUrl(QStringLiteral("file:///shows/Gala.v2.tsvq")));
    EXPECT_EQ(entry.bookmark, QByteArray("bm"));
    // With no bookmark argument, the bookmark stays empty.
    EXPECT_FALSE(RecentProject::fromPath(QStringLiteral("/shows/x.tsvqc")).bookmark);
}
