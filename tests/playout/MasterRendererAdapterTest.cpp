// What the master renderer adapter copies from the playout engine.

#include "PlayoutFixture.h"

#include "playout/MasterRendererAdapter.h"
#include "playout/PlaybackEngine.h"

namespace tv::playout::test {
namespace {

using model::MediaType;

// Empty subclass that names this group of tests; all the state comes from PlayoutFixture's engine.
class MasterRendererAdapterSources : public PlayoutFixture {};

// Slot A gets an image and slot B a video, each with its own colour settings and opacity, and the
// sources are then read once with A active and once with B active.
TEST_F(MasterRendererAdapterSources, OnAirCueIsTheActiveSlotsCue)
{
    PlaybackEngine& e = engine();
    model::PlaylistItem still(QUrl::fromLocalFile(QStringLiteral("/show/still.png")), QStringLiteral("Still"),
                              MediaType::image);
    still.comment = QStringLiteral("Welcome");
    still.videoGravity = QStringLiteral("fill");
    still.contrast = 1.2;
    model::PlaylistItem clip(QUrl::fromLocalFile(QStringLiteral("/show/clip.mov")), QStringLiteral("Clip"),
                             MediaType::video);
    clip.brightness = 0.1;
    e.setCurrentProgramItem(ActiveBuffer::a, still);
    e.setCurrentProgramItem(ActiveBuffer::b, clip);
    e.setProgramOpacity(ActiveBuffer::a, 0.25);
    e.setProgramOpacity(ActiveBuffer::b, 0.75);
    e.setIsFTB(true);

    e.setActiveBuffer(ActiveBuffer::a);
    // sourcesFrom takes the engine plus a program time and a transition name, and passes those two
    // into the result unchanged.
    devices::RenderStateSources sources = MasterRendererAdapter::sourcesFrom(e, 12.5, QStringLiteral("wipe"));
    ASSERT_TRUE(sources.onAirCue);
    EXPECT_TRUE(sources.onAirCue->isImage);
    EXPECT_EQ(sources.onAirCue->url, still.url);
    EXPECT_EQ(sources.onAirCue->comment, QStringLiteral("Welcome"));
    EXPECT_EQ(sources.onAirCue->videoGravity, QStringLiteral("fill"));
    ASSERT_TRUE(sources.slotAColour);
    EXPECT_EQ(sources.slotAColour->contrast, 1.2);
    ASSERT_TRUE(sources.slotBColour);
    EXPECT_EQ(sources.slotBColour->brightness, 0.1);
    EXPECT_EQ(sources.programOpacityA, 0.25);
    EXPECT_EQ(sources.programOpacityB, 0.75);
    EXPECT_TRUE(sources.isFTB);
    // Blackout was never set, so it stays false while fade-to-black is true; the two are separate
    // flags in the sources.
    EXPECT_FALSE(sources.isBlackout);
    EXPECT_EQ(sources.programTime, 12.5);
    EXPECT_EQ(sources.transitionType, QStringLiteral("wipe"));

    // Only the active buffer changes here, and that alone moves onAirCue from the still to the
    // clip.
    e.setActiveBuffer(ActiveBuffer::b);
    sources = MasterRendererAdapter::sourcesFrom(e, 0.0, QStringLiteral("cut"));
    ASSERT_TRUE(sources.onAirCue);
    EXPECT_FALSE(sources.onAirCue->isImage);
    EXPECT_EQ(sources.onAirCue->url, clip.url);
}

// With a fresh engine both slots are empty, so the cue and both colour optionals are left unset
// rather than filled with defaults, even with an empty transition name.
TEST_F(MasterRendererAdapterSources, EmptySlotsGiveNoCueAndNoColour)
{
    const devices::RenderStateSources sources = MasterRendererAdapter::sourcesFrom(engine(), 0.0, QString());
    EXPECT_FALSE(sources.onAirCue);
    EXPECT_FALSE(sources.slotAColour);
    EXPECT_FALSE(sources.slotBColour);
}

}  // namespace
}  // namespace tv::playout::test
