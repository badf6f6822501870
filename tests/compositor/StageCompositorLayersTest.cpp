// The stage compositor's track commands and layer creation through the
// model: names, stacking, reordering, every kind of layer, files that
// cannot play, and the background probes that patch a layer in place.

#include "compositor/StageCompositorFakes.h"
#include "platform/UndoManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cmath>

namespace tv::compositor::editing_test {
namespace {

using namespace Qt::Literals::StringLiterals;

QStringList trackNames(const model::CompositionTimeline& timeline)
{
    QStringList names;
    for (const auto& track : timeline.tracks)
        names << track.name;
    return names;
}

// Builds two tracks, one with a single layer and one with two. After the add there are three
// tracks, and the stack expected here is (3 − track index) × 1000 + layer index: track 0 gives
// 3000, and track 1 gives 2000 and 2001.
TEST(StageCompositorTracks, NewTracksAreNamedByCountAndRestackEveryLayer)
{
    CompositorRig rig;
    auto model = rig.make(compositionOf({{{0, 1}}, {{0, 1}, {1, 2}}}));
    // Normalizes the z indices inside a setup edit before the command under test runs.
    model->performEdit(u"setup"_s, std::nullopt, [&] { model->normalizeZIndices(); });
    // Renames the second track to the very name passed to addTrack below, so the name "Track 3"
    // occurs twice.
    model->renameTrack(model->timeline().tracks[1].id, u"Track 3"_s);
    // The new track is the third, and its expected name repeats the renamed track's name.
    model->addTrack(u"Track 3"_s);
    EXPECT_EQ(trackNames(model->timeline()).back(), u"Track 3"_s);
    const auto& tracks = model->timeline().tracks;
    EXPECT_EQ(tracks[0].layers[0].zIndex, 3000);
    EXPECT_EQ(tracks[1].layers[0].zIndex, 2000);
    EXPECT_EQ(tracks[1].layers[1].zIndex, 2001);
    // addTrack records its own "Add Track" step without any performEdit wrapper from the caller.
    EXPECT_EQ(model->undoManager().undoActionName(), u"Add Track"_s);
}

TEST(StageCompositorTracks, ReorderingFollowsOffsetSemantics)
{
    // The destination counts positions in the list before the source is taken out. Moving 0 to 2
    // puts A before C, giving B A C, and moving 0 to 3 puts A at the end. Moving 1 to 1, a source
    // of 3, or a destination of −1 leaves the order A B C.
    struct Case {
        qsizetype source;
        qsizetype destination;
        QStringList order;
    } cases[] = {
        {0, 2, {u"B"_s, u"A"_s, u"C"_s}}, {2, 0, {u"C"_s, u"A"_s, u"B"_s}}, {1, 1, {u"A"_s, u"B"_s, u"C"_s}},
        {0, 3, {u"B"_s, u"C"_s, u"A"_s}}, {3, 0, {u"A"_s, u"B"_s, u"C"_s}}, {0, -1, {u"A"_s, u"B"_s, u"C"_s}},
    };
    for (const auto& k : cases) {
        CompositorRig rig;
        // Only track A has a layer, so the z check below follows the moved track.
        auto timeline = compositionOf({{{0, 1}}, {}, {}});
        timeline.tracks[0].name = u"A"_s;
        timeline.tracks[1].name = u"B"_s;
        timeline.tracks[2].name = u"C"_s;
        auto model = rig.make(timeline);
        // Wraps the move in an edit so that a real move leaves one "Move Track" step and a no-op
        // leaves none.
        model->performEdit(u"Move Track"_s, std::nullopt, [&] { model->moveTracks(k.source, k.destination); });
        EXPECT_EQ(trackNames(model->timeline()), k.order) << k.source << " to " << k.destination;
        const auto moved = std::find_if(model->timeline().tracks.begin(), model->timeline().tracks.end(),
                                        [](const auto& t) { return t.name == u"A"_s; });
        if (k.order != QStringList{u"A"_s, u"B"_s, u"C"_s}) {
            // A's layer is expected to take (3 − new index) × 1000. B A C puts A at index 1,
            // giving 2000, and B C A gives 1000.
            EXPECT_EQ(moved->layers[0].zIndex, (3 - (moved - model->timeline().tracks.begin())) * 1000)
                << "restacked";
        } else {
            // An unchanged order must leave the undo stack empty even though performEdit was
            // called.
            EXPECT_EQ(undoSteps(*model), 0) << "nothing moved";
        }
    }
}

TEST(StageCompositorTracks, MovesAtTheEndsAndUnknownTracksRecordNothing)
{
    CompositorRig rig;
    auto model = rig.make(compositionOf({{}, {}}));
    const QUuid first = model->timeline().tracks[0].id;
    const QUuid last = model->timeline().tracks[1].id;
    // Moving the first track up and the last track down are both no-ops.
    model->moveTrackUp(first);
    model->moveTrackDown(last);
    // A freshly created id matches no track, so neither the mute nor the lock toggle changes
    // anything.
    model->toggleTrackAudioMute(QUuid::createUuid());
    // Even inside an explicit edit, a lock toggle on an unknown track records no step.
    model->performEdit(u"Lock Track"_s, std::nullopt, [&] { model->toggleTrackLock(QUuid::createUuid()); });
    EXPECT_EQ(undoSteps(*model), 0);
    // Moving the first of two tracks down swaps it with the second.
    model->moveTrackDown(first);
    EXPECT_EQ(model->timeline().tracks[1].id, first);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Move Track"_s);
}

TEST(StageCompositorTracks, AudioMuteIsHeardAtOnce)
{
    CompositorRig rig;
    auto model = rig.make(compositionOf({{}}));
    // Clears the preview's call log so the count below covers only the mute toggle.
    rig.preview.calls.clear();
    model->toggleTrackAudioMute(model->timeline().tracks[0].id);
    EXPECT_TRUE(model->timeline().tracks[0].isAudioMuted);
    // Exactly one "prepare" call to the preview is expected, so the mute is heard without any
    // further edit.
    EXPECT_EQ(rig.preview.count(u"prepare"_s), 1);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Mute Track Audio"_s);
}

TEST(StageCompositorTracks, RemovingATrackWithASelectedLayerClearsTheWholeSelection)
{
    CompositorRig rig;
    auto model = rig.make(compositionOf({{{0, 1}}, {{0, 1}, {1, 2}}}));
    const auto& tracks = model->timeline().tracks;
    // The selection spans both tracks, yet only tracks[0].layers[0] belongs to the removed track.
    model->setSelectedLayerIDs({tracks[0].layers[0].id, tracks[1].layers[0].id, tracks[1].layers[1].id});
    model->setSelectedLayerID(tracks[1].layers[0].id);
    // The id is copied first because `tracks` refers into the timeline that removeTrack changes.
    const QUuid removed = tracks[0].id;
    model->performEdit(u"Remove Track"_s, std::nullopt, [&] { model->removeTrack(removed); });
    // Every selected id is dropped, including the two layers on the surviving track.
    EXPECT_TRUE(model->selectedLayerIDs().isEmpty());
    EXPECT_FALSE(model->selectedLayerID());
    EXPECT_EQ(model->timeline().tracks.size(), 1u);
    // With one track left, its layers restack from a base of 1000, so the second layer sits at
    // 1001.
    EXPECT_EQ(model->timeline().tracks[0].layers[1].zIndex, 1001);
}

// ---- layer creation ----

class StageCompositorLayerCreation : public ::testing::Test {
protected:
    // Each creation test starts from a composition with no tracks at all.
    StageCompositorLayerCreation() : model(rig.make(compositionOf({}))) {}

    // Writes `bytes` to a file named `name` in the temp folder and returns its local URL. The
    // default single byte makes a non-empty regular file; the probe fakes supply media details by
    // file name instead.
    QUrl file(const QString& name, const QByteArray& bytes = "x")
    {
        QFile out(folder.filePath(name));
        // EXPECT rather than ASSERT, so a failed open is reported but the helper still returns a
        // URL.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return QUrl::fromLocalFile(out.fileName());
    }
    // Returns null once the layer no longer exists in the timeline.
    [[nodiscard]] const model::Layer* layerWith(const QUuid& id) const { return model->findLayer(id); }

    // Members are initialized in declaration order, so rig must be declared before model, whose
    // initializer calls rig.make.
    tv::test::TempFolder folder;
    CompositorRig rig;
    std::unique_ptr<StageCompositorViewModel> model;
};

TEST_F(StageCompositorLayerCreation, AFileOnAnEmptyTimelineIsTwoStepsThatUndoAway)
{
    // On an empty timeline, adding a file first creates "Track 1" and then the layer, which makes
    // two undo steps.
    const std::optional<QUuid> id = model->addLayer(file(u"clip.mov"_s));
    ASSERT_TRUE(id);
    EXPECT_EQ(trackNames(model->timeline()), QStringList{u"Track 1"_s});
    EXPECT_EQ(undoSteps(*model), 2);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Add Layer"_s);
    EXPECT_EQ(model->selectedLayerIDs(), QSet<QUuid>{*id});
    // The first undo removes the layer and drops it from the selection; the second removes the
    // track.
    model->undoManager().undo();
    EXPECT_FALSE(model->selectedLayerID()) << "the removed layer leaves the selection";
    model->undoManager().undo();
    EXPECT_TRUE(model->timeline().tracks.empty());
}

TEST_F(StageCompositorLayerCreation, FilesThatCannotPlayAreRefusedWithOneWarning)
{
    // Creates a directory named like a movie, which must still be refused.
    QDir(folder.path()).mkdir(u"folder.mov"_s);
    const QString fifo = folder.filePath(u"pipe.mov"_s);
    // Creates a named pipe with a .mov name, with owner-only read and write permissions.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    // Covers an unplayable extension, a file that does not exist, a directory, a pipe, and a
    // remote https URL.
    const QUrl urls[] = {file(u"notes.pdf"_s), QUrl::fromLocalFile(folder.filePath(u"missing.mov"_s)),
                         QUrl::fromLocalFile(folder.filePath(u"folder.mov"_s)), QUrl::fromLocalFile(fifo),
                         QUrl(u"https://example.org/clip.mov"_s)};
    for (const QUrl& url : urls) {
        const int before = rig.warnings();
        EXPECT_FALSE(model->addLayer(url)) << url.toString().toStdString();
        // Flushes posted events before counting, so any warning queued as a posted event is
        // counted too.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(rig.warnings(), before + 1) << url.toString().toStdString();
        // The newest error is expected at the front of the history, and it must name the refused
        // file.
        EXPECT_TRUE(rig.errors.history().front().message.contains(url.fileName()))
            << "names the file: " << rig.errors.history().front().message.toStdString();
    }
    // A refused file must not even create the track that an empty timeline otherwise gets.
    EXPECT_TRUE(model->timeline().tracks.empty()) << "no track either";
    EXPECT_EQ(undoSteps(*model), 0);
    // A NaN start time is refused even for a file the other cases accept.
    EXPECT_FALSE(model->addLayer(file(u"clip.mov"_s), std::nullopt, false, std::nan("")))
        << "a start that is no number";
    EXPECT_EQ(undoSteps(*model), 0);
}

TEST_F(StageCompositorLayerCreation, EveryKindOfFileBecomesItsLayerAndIsPatchedInPlace)
{
    LoadedMediaInfo video;
    video.duration = 42.0;
    video.size = QSize(1920, 1080);
    video.envelopeLeft = {0.5F};
    video.envelopeRight = {0.25F};
    rig.probe.infos[u"clip.mov"_s] = video;
    LoadedMediaInfo audio;
    audio.duration = 3.0;
    audio.envelopeLeft = {0.1F, 0.2F};
    audio.envelopeRight = {0.3F, 0.4F};
    rig.probe.infos[u"song.wav"_s] = audio;
    // The still reports a square 1000×1000 size to the probe.
    rig.probe.sizes[u"photo.png"_s] = QSize(1000, 1000);
    file(u"seq_0001.png"_s);
    // Only the first and last frames exist on disk; frame numbers 1 to 48 give the 48 frames
    // checked below.
    file(u"seq_0048.png"_s);
    // Puts the playhead at 0 so that new layers begin there.
    model->setScrubTime(false, 0.0);

    const auto videoID = model->addLayer(file(u"clip.mov"_s));
    const auto audioID = model->addLayer(file(u"song.wav"_s));
    // A start of −4 is passed to check that a negative start is clamped.
    const auto photoID = model->addLayer(file(u"photo.png"_s), std::nullopt, false, -4.0);
    const auto sequenceID = model->addLayer(QUrl::fromLocalFile(folder.filePath(u"seq_0001.png"_s)));
    ASSERT_TRUE(videoID && audioID && photoID && sequenceID);
    EXPECT_EQ(layerWith(*videoID)->timelineOut, 10.0) << "10 s until the duration is read";
    EXPECT_EQ(layerWith(*photoID)->timelineIn, 0.0) << "a negative start starts at 0";
    EXPECT_EQ(layerWith(*sequenceID)->source.mediaType, model::MediaType::imageSequence);
    EXPECT_DOUBLE_EQ(layerWith(*sequenceID)->timelineOut, 2.0) << "48 frames at 24 per second";
    EXPECT_EQ(layerWith(*sequenceID)->title, layerWith(*sequenceID)->source.imageSequenceDescriptor->pattern);
    EXPECT_EQ(layerWith(*photoID)->source.mediaType, model::MediaType::image);
    EXPECT_EQ(layerWith(*audioID)->source.mediaType, model::MediaType::audio);
    // Records the step count before the probes settle, to show that patches add none.
    const int steps = undoSteps(*model);

    // Runs pending background probe work so its results patch the layers.
    rig.settle();
    const model::Layer& patched = *layerWith(*videoID);
    EXPECT_EQ(patched.timelineOut, 42.0);
    EXPECT_EQ(*patched.source.duration, 42.0);
    // The 1920×1080 video gets width 0.5 and x 0.25, so its centre is at 0.25 + 0.5/2 = 0.5.
    EXPECT_DOUBLE_EQ(patched.width, 0.5);
    EXPECT_DOUBLE_EQ(patched.x, 0.25);
    EXPECT_EQ(patched.source.audioEnvelopeLeft, std::vector<float>{0.5F});
    EXPECT_EQ(layerWith(*audioID)->source.audioEnvelopeRight, (std::vector<float>{0.3F, 0.4F}));
    ASSERT_TRUE(layerWith(*photoID)->source.thumbnail);
    EXPECT_EQ(layerWith(*photoID)->source.thumbnail->size(), QSize(480, 270));
    // The square still takes half the frame height, and its width is 0.5 × 1080/1920 = 0.28125.
    EXPECT_DOUBLE_EQ(layerWith(*photoID)->height, 0.5) << "the still's square frame once its size is read";
    EXPECT_DOUBLE_EQ(layerWith(*photoID)->width, 0.5 * 1080.0 / 1920.0);
    ASSERT_TRUE(layerWith(*sequenceID)->source.thumbnail);
    EXPECT_EQ(undoSteps(*model), steps) << "patches record no step";
}

TEST_F(StageCompositorLayerCreation, APatchForADeletedLayerChangesNothing)
{
    LoadedMediaInfo video;
    video.duration = 42.0;
    rig.probe.infos[u"clip.mov"_s] = video;
    rig.probe.sizes[u"photo.png"_s] = QSize(100, 100);
    const auto videoID = model->addLayer(file(u"clip.mov"_s));
    const auto photoID = model->addLayer(file(u"photo.png"_s));
    // Both layers are removed before their probe results arrive.
    model->removeLayer(*videoID);
    model->removeLayer(*photoID);
    const model::CompositionTimeline before = model->timeline();
    rig.settle();
    // Late results for layers that no longer exist must neither change nor recreate anything.
    EXPECT_EQ(model->timeline(), before);
}

TEST_F(StageCompositorLayerCreation, PatternsLiveInputsAndRoutersGetTheirLengths)
{
    // Adds a plain track first, so the routed "Cameras" track is the second one.
    model->addTrack(u"Track 1"_s);
    const QUuid routed = model->addTrack(u"Cameras"_s);
    model::PlaylistItem pattern(QUrl(u"generator://smpte_bars"_s), u"SMPTE Color Bars"_s, model::MediaType::generator);
    model::PlaylistItem camera(QUrl(u"ndi://CAM"_s), u"CAM"_s, model::MediaType::ndiInput);
    // The camera item carries an hour-long duration, yet its layer is still expected to be 30 s
    // long.
    camera.duration = 3600;

    const int before = undoSteps(*model);
    std::optional<QUuid> patternID;
    model->performEdit(u"Add Generator Layer"_s, std::nullopt,
                       [&] { patternID = model->addLayerFromBrowser(pattern, std::nullopt, false, 1.0); });
    // Inside the caller's edit, adding from the browser makes one step in total.
    EXPECT_EQ(undoSteps(*model), before + 1) << "one step inside the caller's edit";
    const auto cameraID = model->addLiveSourceLayer(camera, std::nullopt, false, 2.0);
    // A live source adds two steps on its own: "Add Layer", then "Edit Layer".
    EXPECT_EQ(undoSteps(*model), before + 3) << "Add Layer, then Edit Layer";
    const auto routerID = model->addTrackRouterLayer(routed, u"Router"_s, model::GeneratorPatternType::colorBarsSMPTE);
    EXPECT_EQ(model->undoManager().undoActionName(), u"Add Track Router Layer"_s);
    EXPECT_EQ(undoSteps(*model), before + 4);
    model->performEdit(u"Remove Track"_s, std::nullopt, [&] { model->removeTrack(routed); });
    // The router now targets a track that has been removed.
    const auto orphanID = model->addTrackRouterLayer(routed, u"Router"_s, model::GeneratorPatternType::colorBarsEBU);

    struct Case {
        std::optional<QUuid> id;
        double length;
    } cases[] = {{patternID, 10.0}, {cameraID, 30.0}, {routerID, 30.0}, {orphanID, 30.0}};
    for (const auto& k : cases) {
        ASSERT_TRUE(k.id);
        const model::Layer* layer = layerWith(*k.id);
        ASSERT_TRUE(layer);
        EXPECT_DOUBLE_EQ(layer->timelineOut - layer->timelineIn, k.length);
        EXPECT_TRUE(layer->isLooping);
    }
    EXPECT_EQ(layerWith(*routerID)->title, u"Router (Cameras)"_s);
    // Once the routed track is gone, the title falls back to "Track", but the URL still carries
    // its id without braces.
    EXPECT_EQ(layerWith(*orphanID)->title, u"Router (Track)"_s) << "its routed track is gone";
    EXPECT_EQ(layerWith(*orphanID)->source.url.toString(), u"router://"_s + routed.toString(QUuid::WithoutBraces));
    EXPECT_EQ(*layerWith(*routerID)->source.duration, 3600.0);
}

TEST_F(StageCompositorLayerCreation, TargetTracksSkipLockedOnesAndStackTheNewLayer)
{
    for (int i = 0; i < 3; ++i)
        model->addTrack(u"Track %1"_s.arg(i + 1));
    const auto& tracks = model->timeline().tracks;
    // Locks the middle of three tracks.
    model->toggleTrackLock(tracks[1].id);
    const auto onLocked = model->addLayer(file(u"a.png"_s), tracks[1].id);
    // Asking for a locked track lands the layer on the first unlocked track, index 0.
    EXPECT_EQ(model->trackIndex(*onLocked), 0u) << "the first unlocked track";
    // Index 0 of three tracks gives (3 − 0) × 1000 = 3000; track 2 below gives 1000.
    EXPECT_EQ(model->findLayer(*onLocked)->zIndex, 3000);
    const auto second = model->addLayer(file(u"b.png"_s), tracks[2].id);
    EXPECT_EQ(model->findLayer(*second)->zIndex, 1000);
    // Walks over a copy of the tracks because toggleTrackLock changes the timeline during the
    // loop.
    for (const auto& track : std::vector(model->timeline().tracks)) {
        if (!track.isLocked)
            model->toggleTrackLock(track.id);
    }
    // With every track locked, adding a file without a target makes a fourth track named "Track
    // 4".
    const auto forced = model->addLayer(file(u"c.png"_s));
    EXPECT_EQ(model->trackIndex(*forced), 3u);
    EXPECT_EQ(model->timeline().tracks[3].name, u"Track 4"_s);
}

}  // namespace
}  // namespace tv::compositor::editing_test
