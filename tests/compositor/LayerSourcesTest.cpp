/*
 * Checks how a layer source's native size and aspect ratio are found for each media kind, with the
 * still and video lookups passed in as callbacks so no file is read. It also covers the
 * file-extension to media-kind mapping, the defaults that newLayer sets, track-router names and
 * URLs, and how loaded media info patches an existing layer.
 */
#include "compositor/LayerSources.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/PlaylistItem.h"

#include <QImage>

#include <gtest/gtest.h>

#include <limits>

namespace tv::compositor {
namespace layer_sources_test {

using model::MediaType;

model::PlaylistItem sourceItem(const QString& url, MediaType type)
{
    return model::PlaylistItem(QUrl(url), QStringLiteral("source"), type);
}

std::shared_ptr<const QImage> thumbnailOf(int width, int height)
{
    return std::make_shared<const QImage>(width, height, QImage::Format_ARGB32_Premultiplied);
}

TEST(LayerSources, NativeSizeAndAspectOfEachKind)
{
    // The routed track holds a router first, then a measured 1280 x 720 video.
    model::CompositionTimeline timeline;
    // The router case expects 1280 x 720, so this track's first layer, itself a router, is passed
    // over for the measured video after it.
    model::CompositionTrack routed;
    routed.id = QUuid::createUuid();
    model::Layer router;
    router.source = sourceItem(QStringLiteral("router://elsewhere"), MediaType::trackRouter);
    model::Layer video;
    video.source = sourceItem(QStringLiteral("file:///media/720p.mov"), MediaType::video);
    routed.layers = {router, video};
    timeline.tracks.push_back(routed);

    // Counts failed video lookups, to show that results are not cached between calls.
    int videoMisses = 0;
    // The first lambda answers still-image lookups and the second answers video lookups; any path
    // not listed reads as unmeasurable.
    const NativeSizeLookups lookups{
        [](const QUrl& url) -> std::optional<QSize> {
            if (url.path().endsWith(QStringLiteral("portrait.png")))
                return QSize(1080, 1920);
            return std::nullopt;  // unreadable
        },
        [&videoMisses](const QUrl& url) -> std::optional<QSize> {
            if (url.path().endsWith(QStringLiteral("720p.mov")))
                return QSize(1280, 720);
            ++videoMisses;
            return std::nullopt;
        }};

    model::PlaylistItem generator = sourceItem(QStringLiteral("generator://smpte_bars"), MediaType::generator);
    // The generator expects a 1920 x 1080 size but an aspect ratio of 88 / 50 = 1.76, so its
    // thumbnail sets only the aspect ratio.
    generator.thumbnail = thumbnailOf(88, 50);
    model::PlaylistItem routerItem = sourceItem(QStringLiteral("router://x"), MediaType::trackRouter);
    routerItem.routerTrackID = routed.id;
    model::PlaylistItem orphanRouter = sourceItem(QStringLiteral("router://unassigned"), MediaType::trackRouter);
    // A fresh ID matches no track in the timeline, so this router falls back to 1920 x 1080.
    orphanRouter.routerTrackID = QUuid::createUuid();
    model::PlaylistItem unmeasuredWithThumbnail = sourceItem(QStringLiteral("file:///media/new.mp4"), MediaType::video);
    // The video lookup misses for this URL, so the 400 x 300 thumbnail supplies both the size and
    // the 4:3 aspect ratio.
    unmeasuredWithThumbnail.thumbnail = thumbnailOf(400, 300);
    // The 2048 x 1024 descriptor gives an aspect ratio of 2.0, while the expected size stays at
    // 1920 x 1080.
    model::PlaylistItem sequence = sourceItem(QStringLiteral("file:///media/seq/f_0001.dpx"), MediaType::imageSequence);
    sequence.imageSequenceDescriptor = model::ImageSequenceDescriptor{};
    sequence.imageSequenceDescriptor->width = 2048;
    sequence.imageSequenceDescriptor->height = 1024;

    struct Case {
        const char* name;
        model::PlaylistItem item;
        QSize size;
        double aspect;
    };
    // An unreadable still, an NDI source and an orphan router all fall back to 1920 x 1080 at
    // 16:9.
    const Case cases[] = {
        {"portrait still", sourceItem(QStringLiteral("file:///media/portrait.png"), MediaType::image),
         QSize(1080, 1920), 0.5625},
        {"unreadable still", sourceItem(QStringLiteral("file:///media/broken.png"), MediaType::image),
         QSize(1920, 1080), 16.0 / 9.0},
        {"measured video", sourceItem(QStringLiteral("file:///media/720p.mov"), MediaType::video), QSize(1280, 720),
         16.0 / 9.0},
        {"unmeasured video with thumbnail", unmeasuredWithThumbnail, QSize(400, 300), 4.0 / 3.0},
        {"NDI source", sourceItem(QStringLiteral("ndi://camera"), MediaType::ndiInput), QSize(1920, 1080), 16.0 / 9.0},
        {"generator", generator, QSize(1920, 1080), 1.76},
        {"track router", routerItem, QSize(1280, 720), 16.0 / 9.0},
        {"router of a deleted track", orphanRouter, QSize(1920, 1080), 16.0 / 9.0},
        {"image sequence", sequence, QSize(1920, 1080), 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nativeSize(c.item, timeline, lookups), c.size) << c.name;
        EXPECT_DOUBLE_EQ(nativeAspectRatio(c.item, timeline, lookups), c.aspect) << c.name;
    }
    // Both misses come from the unmeasured video: once through nativeSize and once through
    // nativeAspectRatio.
    EXPECT_EQ(videoMisses, 2) << "each query of the unmeasured video asks again";
}

// Extensions match regardless of case (.PNG). The sequence flag turns a .dpx frame into an image
// sequence, while an .exr without the flag stays a still image.
TEST(LayerSources, FileKindsByExtension)
{
    struct Case {
        const char* path;
        bool sequence;
        MediaType kind;
    };
    const Case cases[] = {
        {"/m/a.PNG", false, MediaType::image},       {"/m/f_0001.dpx", true, MediaType::imageSequence},
        {"/m/song.flac", false, MediaType::audio},   {"/m/clip.mov", false, MediaType::video},
        {"/m/clip.mkv", false, MediaType::video},    {"/m/a.exr", false, MediaType::image},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileMediaKind(QString::fromLatin1(c.path), c.sequence), c.kind) << c.path;
}

TEST(LayerSources, NewLayerDefaults)
{
    model::PlaylistItem still = sourceItem(QStringLiteral("file:///media/a.png"), MediaType::image);
    // The negative start is held to 0, and a still with no duration spans 10 s.
    const model::Layer layer = newLayer(still, {0.25, 0.25, 0.5, 0.5}, -2.0);
    EXPECT_FALSE(layer.id.isNull());
    EXPECT_EQ(layer.timelineIn, 0.0);
    EXPECT_EQ(layer.timelineOut, 10.0);
    EXPECT_EQ(layer.title, still.name);
    EXPECT_EQ(layer.opacity, 1.0);
    EXPECT_EQ(layer.volume, 1.0);
    EXPECT_FALSE(layer.isLooping);
    EXPECT_EQ(layer.fx, model::LayerFX{});
    EXPECT_EQ(layer.audioMatrix, model::AudioChannelMatrix{});
    EXPECT_EQ(layer.width, 0.5);

    still.duration = 2.0;
    // A 2 s item placed at 4 s ends at 6; a NaN start is held to 0 as well.
    EXPECT_EQ(newLayer(still, {}, 4.0).timelineOut, 6.0);
    EXPECT_EQ(newLayer(still, {}, std::numeric_limits<double>::quiet_NaN()).timelineIn, 0.0);
}

TEST(LayerSources, TrackRouterNameAndAddress)
{
    model::CompositionTimeline timeline;
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Cameras");
    timeline.tracks.push_back(track);
    // The linked track's name is added in brackets. An ID with no matching track shows "Track",
    // and no ID leaves the base name unchanged.
    EXPECT_EQ(trackRouterName(QStringLiteral("Router"), track.id, timeline), QStringLiteral("Router (Cameras)"));
    EXPECT_EQ(trackRouterName(QStringLiteral("Router"), QUuid::createUuid(), timeline),
              QStringLiteral("Router (Track)"));
    EXPECT_EQ(trackRouterName(QStringLiteral("Dummy"), std::nullopt, timeline), QStringLiteral("Dummy"));
    EXPECT_EQ(trackRouterURL(std::nullopt).toString(), QStringLiteral("router://unassigned"));
    EXPECT_EQ(trackRouterURL(track.id).scheme(), QStringLiteral("router"));
}

TEST(LayerSources, LoadedMediaInfoPatchesTheLayer)
{
    // Placed at 2 s, so the loaded duration of 7.5 s should move the out point to 9.5.
    model::Layer layer = newLayer(sourceItem(QStringLiteral("file:///m/clip.mov"), MediaType::video),
                                  {0.1, 0.1, 0.3, 0.3}, 2.0);
    layer.source.audioEnvelopeLeft = {0.5F};
    LoadedMediaInfo info;
    info.duration = 7.5;
    info.size = QSize(1920, 1080);
    info.envelopeLeft = {0.1F, 0.2F};
    info.envelopeRight = {0.3F, 0.4F};
    EXPECT_TRUE(applyLoadedMediaInfo(layer, info, CanvasSize::of(1920, 1080)));
    EXPECT_EQ(layer.source.duration, 7.5);
    EXPECT_EQ(layer.timelineOut, 9.5);
    // The comparison copy is taken after the patch, so it checks only that the frame was reset to
    // the centred half-canvas 0.25 / 0.5.
    EXPECT_EQ(layer, [&] {
        model::Layer expected = layer;
        expected.x = expected.y = 0.25;
        expected.width = expected.height = 0.5;
        return expected;
    }());
    // The left envelope set before loading is not replaced by the loaded one.
    EXPECT_EQ(layer.source.audioEnvelopeLeft, std::vector<float>{0.5F}) << "envelopes already there stay";

    LoadedMediaInfo nothing;
    nothing.duration = std::numeric_limits<double>::infinity();
    nothing.size = QSize(0, 720);
    // An infinite duration and a zero-width size patch nothing, and the call reports false.
    EXPECT_FALSE(applyLoadedMediaInfo(layer, nothing, CanvasSize::of(1920, 1080)));
}

}  // namespace layer_sources_test
}  // namespace tv::compositor
