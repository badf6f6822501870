/*
 * Tests syncRenderSnapshot, which copies a RenderStateSources into a RenderSnapshot and returns
 * whether anything that counts as a change differed, plus the cueTimesText formatter. Most tests
 * reuse one snapshot across calls, so the return value shows what the later sync saw. The cases
 * cover defaults, an on-air cue overriding the video-wall settings, and fields that are copied
 * without counting as a change.
 */
#include "devices/RenderSnapshot.h"

#include <gtest/gtest.h>

namespace tv::devices {
namespace {

TEST(RenderSnapshot, CueTimesTextTable)
{
    struct Case {
        double seconds;
        const char* expected;
    };
    const Case cases[] = {
        {-5.0, "00:00:00"}, {0.0, "00:00:00"},    {59.99, "00:00:59"},
        {3661.9, "01:01:01"}, {360000.0, "100:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cueTimesText(c.seconds), QString::fromLatin1(c.expected)) << c.seconds;
}

TEST(RenderSnapshot, CornersDefaultToTheUnitSquareCoordinateByCoordinate)
{
    RenderSnapshot snapshot;
    RenderStateSources sources;
    (void)syncRenderSnapshot(snapshot, sources);
    EXPECT_EQ(snapshot.warpTL, QPointF(0, 0));
    EXPECT_EQ(snapshot.warpTR, QPointF(1, 0));
    EXPECT_EQ(snapshot.warpBR, QPointF(1, 1));
    EXPECT_EQ(snapshot.warpBL, QPointF(0, 1));

    RenderStateSources::FirstCanvasKeystone keystone;
    // Setting only trx moves only the top-right x, and each other coordinate keeps its unit-square
    // default.
    keystone.trx = 0.9;
    sources.firstCanvasDisplay = keystone;
    EXPECT_TRUE(syncRenderSnapshot(snapshot, sources));
    EXPECT_EQ(snapshot.warpTR, QPointF(0.9, 0));
    EXPECT_EQ(snapshot.warpTL, QPointF(0, 0));
    EXPECT_EQ(snapshot.warpBR, QPointF(1, 1));
    EXPECT_EQ(snapshot.warpBL, QPointF(0, 1));
}

TEST(RenderSnapshot, WithoutOnAirCueTheVideoWallGravityAndPlaceholderApply)
{
    for (const char* gravity : {"fit", "fill", "stretch", "custom"}) {
        RenderSnapshot snapshot;
        RenderStateSources sources;
        // Each gravity text is copied as given, along with both custom scales.
        sources.videoWallGravity = QString::fromLatin1(gravity);
        sources.videoWallCustomScaleX = 1.5;
        sources.videoWallCustomScaleY = 0.5;
        (void)syncRenderSnapshot(snapshot, sources);
        EXPECT_EQ(snapshot.gravity, QString::fromLatin1(gravity));
        EXPECT_EQ(snapshot.customScaleX, 1.5);
        EXPECT_EQ(snapshot.customScaleY, 0.5);
        EXPECT_EQ(snapshot.subtitlesText, QString::fromLatin1(kSubtitlesPlaceholder));
        EXPECT_FALSE(snapshot.activeImageURL);
    }
}

TEST(RenderSnapshot, OnAirCueGivesCommentImageAndGravity)
{
    RenderSnapshot snapshot;
    RenderStateSources sources;
    RenderStateSources::OnAirCue cue;
    cue.isImage = true;
    cue.url = QUrl::fromLocalFile(QStringLiteral("/media/still.png"));
    cue.comment = QStringLiteral("Line one");
    cue.videoGravity = QStringLiteral("Fill");
    cue.customScaleX = 2.0;
    sources.onAirCue = cue;
    sources.videoWallGravity = QStringLiteral("stretch");
    (void)syncRenderSnapshot(snapshot, sources);
    // The cue's gravity and scale win over the video wall's "stretch", and its gravity text keeps
    // its case.
    EXPECT_EQ(snapshot.activeImageURL, cue.url);
    EXPECT_EQ(snapshot.subtitlesText, QStringLiteral("Line one"));
    EXPECT_EQ(snapshot.gravity, QStringLiteral("Fill"));
    EXPECT_EQ(snapshot.customScaleX, 2.0);

    // Clearing the cue's image flag and comment drops the URL and brings the placeholder back,
    // which counts as a change.
    sources.onAirCue->isImage = false;
    sources.onAirCue->comment.clear();
    EXPECT_TRUE(syncRenderSnapshot(snapshot, sources));
    EXPECT_FALSE(snapshot.activeImageURL);
    EXPECT_EQ(snapshot.subtitlesText, QString::fromLatin1(kSubtitlesPlaceholder));
}

TEST(RenderSnapshot, ChangeIsReportedOnlyForARealChange)
{
    RenderSnapshot snapshot;
    RenderStateSources sources;
    sources.programTime = 12.0;
    EXPECT_TRUE(syncRenderSnapshot(snapshot, sources));
    // A second sync with the same sources reports nothing.
    EXPECT_FALSE(syncRenderSnapshot(snapshot, sources));
    sources.programTime = 12.7;  // same whole second
    EXPECT_FALSE(syncRenderSnapshot(snapshot, sources));
    // SlotColour's second value lands in itemBContrast.
    sources.slotBColour = RenderStateSources::SlotColour{0.0, 1.1, 1.0};
    EXPECT_TRUE(syncRenderSnapshot(snapshot, sources));
    EXPECT_EQ(snapshot.itemBContrast, 1.1);
}

TEST(RenderSnapshot, StyleNeverCountsAsAChange)
{
    RenderSnapshot snapshot;
    RenderStateSources sources;
    (void)syncRenderSnapshot(snapshot, sources);
    // transitionType is copied into transition.style, but the return stays false.
    sources.transitionType = QStringLiteral("wipe");
    EXPECT_FALSE(syncRenderSnapshot(snapshot, sources));
    EXPECT_EQ(snapshot.transition.style, QStringLiteral("wipe"));
}

TEST(RenderSnapshot, ActiveTransitionKeepsOpacitiesAndStyleButStillCountsAChange)
{
    RenderSnapshot snapshot;
    RenderStateSources sources;
    (void)syncRenderSnapshot(snapshot, sources);
    // The snapshot is put into an active transition by hand.
    snapshot.transition.isActive = true;
    snapshot.transition.programOpacityA = 0.3;
    snapshot.transition.programOpacityB = 0.7;
    snapshot.transition.style = QStringLiteral("dipBlack");

    sources.programOpacityA = 0.0;
    sources.programOpacityB = 1.0;
    sources.transitionType = QStringLiteral("wipe");
    // While the transition is active the incoming opacities and style are ignored, yet the call
    // still returns true.
    EXPECT_TRUE(syncRenderSnapshot(snapshot, sources));
    EXPECT_EQ(snapshot.transition.programOpacityA, 0.3);
    EXPECT_EQ(snapshot.transition.programOpacityB, 0.7);
    EXPECT_EQ(snapshot.transition.style, QStringLiteral("dipBlack"));
}

}  // namespace
}  // namespace tv::devices
