/*
 * Tests how the composition controller gives each layer its picture: live inputs shared by source
 * name or device, track routers, generated cards and patterns, stills with their thumbnails, and
 * player frames. Each test builds a timeline with timelineOf, passes it to the fixture's
 * controller through prepare or previewSeek, then reads latestFrames alongside what the fake input
 * factory recorded (inputs made, connects, starts, stops, disconnects) and the harness's error
 * entries. Hooks on the factory such as onNDIConnect, connectOutcome and initialFrame are set
 * before prepare, which is when inputs are made and connected.
 */
#include "CompositionPlaybackTestSupport.h"
#include "TestPictures.h"
#include "compositor/LiveInputFactory.h"
#include "diagnostics/KnownErrorCategory.h"
#include "media/PixelBuffer.h"
#include "media/StillImageDecoder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace tv::compositor {
namespace {

using diagnostics::KnownErrorCategory;
using model::MediaType;
using test::layerOf;
using test::timelineOf;

// Frames from this helper are compared by pointer only, so their pixels never matter.
std::shared_ptr<media::PixelBuffer> solidCompositionLayerSources(int side)
{
    return media::PixelBuffer::create(side, side, media::PixelFormat::bgra8);
}

model::Layer ndiLayer(const QString& name)
{
    auto layer = layerOf(MediaType::ndiInput);
    layer.source.liveSourceName = name;
    return layer;
}

class CompositionLayerSources : public test::CompositionPlaybackTest {};

TEST_F(CompositionLayerSources, NewControllerHasNoTimeAndNoFrames)
{
    EXPECT_EQ(controller->currentTime(), 0.0);
    EXPECT_TRUE(controller->latestFrames().empty());
    EXPECT_FALSE(controller->clockReading().timeline);
}

// Two layers naming "CAM (1)" get one input and both show its frame; the layer with an empty name
// gets none.
TEST_F(CompositionLayerSources, LayersNamingOneNDISourceShareOneInput)
{
    const auto a = ndiLayer(QStringLiteral("CAM (1)"));
    const auto b = ndiLayer(QStringLiteral("CAM (1)"));
    const auto unnamed = ndiLayer(QString());
    controller->prepare(timelineOf({{a, unnamed}, {b}}), 2);
    ASSERT_EQ(inputs->ndi.size(), 1U);
    const auto input = inputs->ndi[0];
    const auto connects = input->connectsOnceMade(1);
    ASSERT_EQ(connects.size(), 1U);
    EXPECT_EQ(connects[0].source, QStringLiteral("CAM (1)"));
    EXPECT_EQ(connects[0].receiver, QStringLiteral("Tessaro Vanta"));

    const auto frame = solidCompositionLayerSources(4);
    input->setFrame(frame);
    const auto frames = controller->latestFrames();
    EXPECT_EQ(frames.at(a.id), frame);
    EXPECT_EQ(frames.at(b.id), frame);
    EXPECT_FALSE(frames.contains(unnamed.id)) << "an empty source name gets no input";

    // The input outlives a prepare while any layer still names its source, and is disconnected
    // once, with no reconnect, when none does.
    controller->prepare(timelineOf({{a}}), 2);
    EXPECT_TRUE(input->disconnects.empty()) << "one layer still names the source";
    EXPECT_EQ(input->connectsOnceMade(1).size(), 1U);
    controller->prepare(timelineOf({{}}), 2);
    EXPECT_EQ(input->disconnects, std::vector<bool>{false}) << "disconnected, desired source forgotten";
    EXPECT_TRUE(controller->latestFrames().empty());
}

// Regression: a new NDI input connected while the controller's lock was
// held, so every render tick waited out the whole source search.
TEST_F(CompositionLayerSources, NDIConnectRunsWithoutTheControllerLock)
{
    const auto other = ndiLayer(QStringLiteral("FIRST"));
    controller->prepare(timelineOf({{other}}), 2);
    inputs->ndi[0]->setFrame(solidCompositionLayerSources(2));

    // The render thread's reads, made while the new input's connect blocks.
    // A plain thread: an std::async future would wait for it on leaving
    // the hook, with the lock (wrongly) held.
    std::promise<std::size_t> seen;
    auto seenFuture = seen.get_future();
    // Starts as deferred so the final check fails if the hook never ran; only a wait that ends in
    // time sets it to ready.
    std::future_status readerStatus = std::future_status::deferred;
    std::thread reader;
    inputs->onNDIConnect = [&] {
        reader = std::thread([&] {
            const auto reading = controller->clockReading();
            // Adding 100 when no timeline is set makes a missing clock reading show up in the same
            // number as the frame count.
            seen.set_value(controller->latestFrames().size() + (reading.timeline ? 0U : 100U));
        });
        readerStatus = seenFuture.wait_for(std::chrono::seconds(10));
    };
    // With an initial frame the new input shows a picture at once, so a count of 2 proves it was
    // registered before its connect ran.
    inputs->initialFrame = solidCompositionLayerSources(2);
    controller->prepare(timelineOf({{other, ndiLayer(QStringLiteral("SECOND"))}}), 2);
    ASSERT_EQ(inputs->ndi.size(), 2U);
    (void)inputs->ndi[1]->connectsOnceMade(1);  // the hook has run
    // A joinable reader shows the hook really started the reading thread before the join.
    ASSERT_TRUE(reader.joinable());
    reader.join();
    EXPECT_EQ(readerStatus, std::future_status::ready) << "the render tick waited for the connect";
    EXPECT_EQ(seenFuture.get(), 2U) << "the new input is registered before it connects";
}

// Regression: loading a composition whose NDI source was absent froze the
// interface for the whole search (1.5 s per source) on the main thread.
TEST_F(CompositionLayerSources, PrepareReturnsWhileTheNDISearchGoesOn)
{
    std::mutex gateLock;
    std::condition_variable gateChanged;
    bool open = false;
    bool endedByTheTest = false;
    // A search that ends when the test says so; the bound only keeps a
    // search on the main thread (the fault) from hanging the test.
    inputs->onNDIConnect = [&] {
        // Blocks the connect until the test opens the gate; a search running inside prepare on
        // this thread would hold prepare for the full 30 s and leave endedByTheTest false.
        std::unique_lock hold(gateLock);
        endedByTheTest = gateChanged.wait_for(hold, std::chrono::seconds(30), [&] { return open; });
    };
    const auto layer = ndiLayer(QStringLiteral("ABSENT CAM"));
    controller->prepare(timelineOf({{layer}}), 2);
    // Meanwhile the layer shows what it shows while its source is absent.
    EXPECT_FALSE(controller->latestFrames().contains(layer.id));
    {
        const std::lock_guard hold(gateLock);
        open = true;
    }
    gateChanged.notify_all();
    ASSERT_EQ(inputs->ndi.size(), 1U);
    const auto connects = inputs->ndi[0]->connectsOnceMade(1);
    ASSERT_EQ(connects.size(), 1U);
    EXPECT_NE(connects[0].thread, std::this_thread::get_id()) << "the search ran on the main thread";
    // endedByTheTest is written on the search's thread under gateLock, so it is read under the
    // same lock.
    const std::lock_guard hold(gateLock);
    EXPECT_TRUE(endedByTheTest) << "prepare waited for the whole search";
}

TEST_F(CompositionLayerSources, CaptureLayersShareTheirDeviceAndDefaultToTheSystemDevice)
{
    // a and b have no device ID, so they share one input started with nullopt (the system device);
    // named gets a second input.
    const auto a = layerOf(MediaType::captureDevice);
    const auto b = layerOf(MediaType::captureDevice);
    auto named = layerOf(MediaType::captureDevice);
    named.source.captureDeviceID = QStringLiteral("video1");
    controller->prepare(timelineOf({{a, b, named}}), 2);
    ASSERT_EQ(inputs->capture.size(), 2U);
    EXPECT_EQ(inputs->capture[0]->starts, std::vector<std::optional<QString>>{std::nullopt});
    EXPECT_EQ(inputs->capture[1]->starts, std::vector<std::optional<QString>>{QStringLiteral("video1")});

    // Dropping a and b stops their shared input once and leaves the named device running.
    controller->prepare(timelineOf({{named}}), 2);
    EXPECT_EQ(inputs->capture[0]->stops, std::vector<bool>{false});
    EXPECT_TRUE(inputs->capture[1]->stops.empty());
}

TEST_F(CompositionLayerSources, CaptureSoundFollowsTheLayerAtTheCurrentTime)
{
    struct Case {
        const char* name;
        bool layerMuted;
        bool trackMuted;
        double volume;
        double in;
        bool expectMuted;
    };
    // Current time is 0, so in = 1.0 puts the layer before its range and silences it; a muted
    // input must also report volume 0.
    const Case cases[] = {
        {"audible", false, false, 0.5, 0.0, false}, {"layer muted", true, false, 0.5, 0.0, true},
        {"track muted", false, true, 0.5, 0.0, true}, {"silent volume", false, false, 0.0, 0.0, true},
        {"before its range", false, false, 0.5, 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = layerOf(MediaType::captureDevice, c.in, 10.0);
        // Naming the device after the case gives each case a fresh input, which is why back() is
        // the one just prepared.
        layer.source.captureDeviceID = QString::fromLatin1(c.name);
        layer.isAudioMuted = c.layerMuted;
        layer.volume = c.volume;
        auto timeline = timelineOf({{layer}});
        timeline.tracks[0].isAudioMuted = c.trackMuted;
        controller->prepare(timeline, 2);
        const auto& input = inputs->capture.back();
        EXPECT_EQ(input->isMuted(), c.expectMuted);
        EXPECT_FLOAT_EQ(input->volume(), c.expectMuted ? 0.0F : static_cast<float>(c.volume));
    }
}

TEST_F(CompositionLayerSources, FailedCaptureAndSyphonConnectionsAreReportedOnce)
{
    test::PlaybackLog log;
    inputs->connectOutcome = false;
    const auto capture = layerOf(MediaType::captureDevice);
    auto syphon = layerOf(MediaType::syphonInput);
    syphon.source.syphonServerName = QStringLiteral("Stage");
    const auto timeline = timelineOf({{capture, syphon}});
    // The same failing timeline is prepared twice, yet each kind must produce one input, one error
    // entry and one critical log line.
    controller->prepare(timeline, 2);
    controller->prepare(timeline, 2);
    // Pumping events delivers the queued error reports before they are counted.
    test::pumpEvents();

    const QString captureID = capture.id.toString(QUuid::WithoutBraces);
    const QString syphonID = syphon.id.toString(QUuid::WithoutBraces);
    EXPECT_EQ(inputs->capture.size(), 1U);
    EXPECT_EQ(inputs->syphon.size(), 1U);
    EXPECT_EQ(inputs->syphon[0]->applicationNames, std::vector<std::optional<QString>>{std::nullopt});
    EXPECT_EQ(harness.entriesOf(KnownErrorCategory::captureDeviceError), 1);
    EXPECT_EQ(harness.entriesOf(KnownErrorCategory::syphonError), 1);
    EXPECT_EQ(log.count(QStringLiteral("Failed to connect video capture device default for layer ") + captureID,
                        QtCriticalMsg),
              1);
    EXPECT_EQ(log.count(QStringLiteral("Failed to connect frame-sharing server 'Stage' for layer ") + syphonID,
                        QtCriticalMsg),
              1);
    bool sawCapture = false;
    bool sawSyphon = false;
    for (const auto& entry : harness.errors().errorHistory()) {
        sawCapture |= entry.message == QStringLiteral("Failed to connect capture device for layer '%1'.").arg(captureID);
        sawSyphon |= entry.message ==
                     QStringLiteral("Failed to connect frame-sharing server 'Stage' for layer '%1'.").arg(syphonID);
    }
    EXPECT_TRUE(sawCapture);
    EXPECT_TRUE(sawSyphon);
}

TEST_F(CompositionLayerSources, WithoutLiveInputSupportInputsFindNothing)
{
    // A controller made without a factory shows no live frames, and the capture and frame-sharing
    // layers are each reported once.
    auto bare = makeController(nullptr);
    auto ndi = ndiLayer(QStringLiteral("CAM"));
    auto syphon = layerOf(MediaType::syphonInput);
    syphon.source.syphonServerName = QStringLiteral("Stage");
    bare->prepare(timelineOf({{ndi, layerOf(MediaType::captureDevice), syphon}}), 2);
    test::pumpEvents();
    EXPECT_TRUE(bare->latestFrames().empty());
    EXPECT_EQ(harness.entriesOf(KnownErrorCategory::captureDeviceError), 1);
    EXPECT_EQ(harness.entriesOf(KnownErrorCategory::syphonError), 1);
}

TEST_F(CompositionLayerSources, TrackRouterShowsTheLastLayerOnAirOnItsTrack)
{
    auto early = layerOf(MediaType::generator, 0.0, 6.0);
    early.source.generatorType = model::GeneratorPatternType::solidColor;
    auto late = layerOf(MediaType::generator, 4.0, 10.0);
    late.source.generatorType = model::GeneratorPatternType::checkerboard;
    auto routed = timelineOf({{early, late}, {}});
    // early covers 0–6 and late 4–10 on track 0; router follows track 0, lost names a track that
    // doesn't exist and unrouted names none. At 5 both are on air and late, the later layer, wins;
    // at 15 nothing is on air, so the router shows its fallback, which matches neither layer.
    auto router = layerOf(MediaType::trackRouter, 0.0, 20.0);
    router.source.routerTrackID = routed.tracks[0].id;
    auto lost = layerOf(MediaType::trackRouter, 0.0, 20.0);
    lost.source.routerTrackID = QUuid::createUuid();
    auto unrouted = layerOf(MediaType::trackRouter, 0.0, 20.0);
    unrouted.source.routerTrackID.reset();
    routed.tracks[1].layers = {router, lost, unrouted};

    struct Case {
        double t;
        const model::Layer* shown;  // nullptr: the router's fallback
    };
    for (const Case c : {Case{1.0, &early}, Case{5.0, &late}, Case{8.0, &late}, Case{15.0, nullptr}}) {
        SCOPED_TRACE(c.t);
        controller->previewSeek(routed, false, c.t);
        const auto frames = controller->latestFrames();
        ASSERT_TRUE(frames.contains(early.id) && frames.contains(late.id));
        const auto expected = c.shown ? frames.at(c.shown->id) : nullptr;
        if (c.shown)
            EXPECT_EQ(frames.at(router.id), expected);
        else
            EXPECT_TRUE(frames.at(router.id) != frames.at(early.id) && frames.at(router.id) != frames.at(late.id));
        for (const auto* fallbackOnly : {&lost, &unrouted}) {
            ASSERT_TRUE(frames.contains(fallbackOnly->id));
            // A router without a usable track always shows its fallback picture, 1920 wide.
            EXPECT_EQ(frames.at(fallbackOnly->id)->width(), 1920);
            EXPECT_TRUE(frames.at(fallbackOnly->id) != frames.at(early.id) &&
                        frames.at(fallbackOnly->id) != frames.at(late.id));
        }
    }

    // Every layer loops (duration 0): the last non-router layer at any time.
    for (auto& layer : routed.tracks[0].layers)
        layer.isLooping = true;
    for (auto& layer : routed.tracks[1].layers)
        layer.isLooping = true;
    // At 50 only the looping layers can still be on air, and the router shows late, the last of
    // them.
    controller->previewSeek(routed, false, 50.0);
    const auto frames = controller->latestFrames();
    EXPECT_EQ(frames.at(router.id), frames.at(late.id));
}

TEST_F(CompositionLayerSources, PicturesMadeOnceStayUntilTheLayerLeaves)
{
    auto card = layerOf(MediaType::lowerThird);
    card.title = QStringLiteral("First");
    auto pattern = layerOf(MediaType::generator);
    // A lower third is made 900 wide and a generator pattern 1920 by 1080.
    controller->prepare(timelineOf({{card, pattern}}), 2);
    const auto before = controller->latestFrames();
    ASSERT_TRUE(before.contains(card.id));
    EXPECT_EQ(before.at(card.id)->width(), 900);
    EXPECT_EQ(before.at(pattern.id)->width(), 1920);
    EXPECT_EQ(before.at(pattern.id)->height(), 1080);

    card.title = QStringLiteral("Changed");
    // Changing the title while the layer stays keeps the first picture; only removing and
    // re-adding the layer builds it again.
    controller->prepare(timelineOf({{card, pattern}}), 2);
    EXPECT_EQ(controller->latestFrames().at(card.id), before.at(card.id)) << "the old card stays";

    controller->prepare(timelineOf({{pattern}}), 2);
    controller->prepare(timelineOf({{card, pattern}}), 2);
    EXPECT_NE(controller->latestFrames().at(card.id), before.at(card.id)) << "made afresh after leaving";
}

TEST_F(CompositionLayerSources, StillLayersLoadTheirFileElseTheirThumbnail)
{
    test::TempFolder folder;
    // An upper-case extension on a layer typed video still loads as a still, matching the
    // decoder's output with no difference at all.
    const QString capitals = folder.filePath(QStringLiteral("STRIPES.PNG"));
    ASSERT_TRUE(QFile::copy(tv::test::fixtureFolder() + QStringLiteral("/stills/stripes.png"), capitals));
    auto video = layerOf(MediaType::video);
    video.source.url = QUrl::fromLocalFile(capitals);
    auto missing = layerOf(MediaType::image);
    auto missingWithThumbnail = layerOf(MediaType::image);
    QImage thumbnail(6, 5, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::red);
    missingWithThumbnail.source.thumbnail = std::make_shared<const QImage>(thumbnail);

    controller->prepare(timelineOf({{video, missing, missingWithThumbnail}}), 2);
    test::pumpEvents();
    const auto frames = controller->latestFrames();
    EXPECT_TRUE(made.empty()) << "stills get no player";
    ASSERT_TRUE(frames.contains(video.id));
    const auto expected = media::StillImageDecoder::decodeFile(capitals, {});
    ASSERT_TRUE(expected);
    EXPECT_EQ(frames.at(video.id)->width(), (*expected)->width());
    EXPECT_EQ(test::pictures::largestDifference(*frames.at(video.id), **expected), 0.0);
    // An image layer with no file and no thumbnail shows nothing and logs no error; with a
    // thumbnail it shows that, 6 wide.
    EXPECT_FALSE(frames.contains(missing.id));
    ASSERT_TRUE(frames.contains(missingWithThumbnail.id));
    EXPECT_EQ(frames.at(missingWithThumbnail.id)->width(), 6);
    EXPECT_TRUE(harness.errors().errorHistory().isEmpty()) << "a missing still is not reported";
}

TEST_F(CompositionLayerSources, PlayerFrameReplacesThePosterAndLeavesWithTheLayer)
{
    auto layer = test::fileLayer("video_only_10fps.mp4", 0.0, 10.0);
    QImage thumbnail(4, 4, QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::blue);
    layer.source.thumbnail = std::make_shared<const QImage>(thumbnail);
    controller->prepare(timelineOf({{layer}}), 2);
    ASSERT_EQ(made.size(), 1U);
    // The 4-wide thumbnail is the poster; the player's frames are 64 wide.
    const auto poster = controller->latestFrames().at(layer.id);
    // The load may already have shown its first frame; either way it is
    // the poster until a frame comes, then the player's frame.
    ASSERT_TRUE(test::waitUntil([&] { return controller->latestFrames().at(layer.id)->width() == 64; }));
    EXPECT_TRUE(poster->width() == 4 || poster->width() == 64);

    const auto dropped = made[0];
    controller->prepare(timelineOf({{}}), 2);
    // Removing the layer stops its player; the seek then makes it put out a frame on its own,
    // which the controller must ignore.
    EXPECT_EQ(dropped->rate(), 0.0F);
    dropped->seek(test::millis(500));  // hands out a frame on its own
    ASSERT_TRUE(test::waitUntil([&] { return dropped->currentTime() >= 0.4; }));
    test::pumpEvents();
    EXPECT_TRUE(controller->latestFrames().empty()) << "a dropped player's late frame came back";
}

}  // namespace
}  // namespace tv::compositor
