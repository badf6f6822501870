// The preview monitor panel and its widgets on the playout tests' hub: what
// the surface shows by cue, SET IN, SET OUT and GOTO OUT pressed with QTest,
// the mute button's states, the scrub bar's seeks and its waveform cache,
// the still views probed in a grab, and the preview picture's gravity and
// colour controls.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "model/PlaybackTimeTracker.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "support/GlobalPoolBlocker.h"
#include "support/TestSupport.h"
#include "playout/PlayoutStateMachine.h"
#include "ui/common/ThemeColors.h"
#include "ui/monitors/MonitorsViewModel.h"
#include "ui/monitors/PreviewPictureSurface.h"
#include "ui/monitors/PreviewProgressBar.h"
#include "ui/monitors/PreviewStillViews.h"
#include "ui/playlist/PreviewVideoMonitorView.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using model::MediaType;
using model::PlaylistItem;
using playout::test::cue;

// Each test gets a 640 x 480 preview panel, shown and exposed, over a view model built from the
// fixture's hub, settings and defaults store.
class PreviewMonitorTest : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        // Reset before each test, so one test's setting does not carry into the next.
        fakeSelection = false;
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.errors = &errors.manager();
        services.defaults = store.get();
        vm = std::make_unique<MonitorsViewModel>(services);
        panel = std::make_unique<PreviewVideoMonitorView>(*vm);
        panel->resize(640, 480);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }
    // The panel was built from a reference to the view model, so it is destroyed before it; the
    // hub goes last.
    void TearDown() override
    {
        panel.reset();
        vm.reset();
        destroyHub();
    }

    // Puts the items on the fixture's hub and then refreshes the panel, so that the checks see the
    // new selection.
    void select(const std::vector<PlaylistItem>& items, size_t index = 0)
    {
        show(items, index);
        panel->refresh();
    }
    // Read again after each button press, so the in and out points the press wrote can be seen.
    const PlaylistItem& first() { return hub().items().front(); }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    PanelServices services;
    std::unique_ptr<MonitorsViewModel> vm;
    std::unique_ptr<PreviewVideoMonitorView> panel;
};

TEST_F(PreviewMonitorTest, WithoutACueTheSurfaceSaysSoAndTheControlsAreGone)
{
    panel->refresh();
    EXPECT_EQ(panel->content(), PreviewVideoMonitorView::Content::noCue);
    EXPECT_TRUE(panel->pointsRow()->isHidden());
    EXPECT_TRUE(panel->progressBar()->isHidden());
    EXPECT_EQ(panel->nameText(), u"No Cue Selected"_s);
    // The surface is black inside its yellow outline.
    const QImage grab = panel->surface()->grab().toImage();
    // Sampled at half the width and a fifth of the height; a lightness under 20 counts as black.
    const QColor centre = grab.pixelColor(grab.width() / 2, grab.height() / 5);
    EXPECT_LT(centre.lightness(), 20);
}

TEST_F(PreviewMonitorTest, TheSurfaceFollowsTheKindOfCue)
{
    struct Case {
        MediaType type;
        PreviewVideoMonitorView::Content content;
    };
    // A video cue shows "NO CUE LOADED" until the engine has a preview player.
    for (const Case& c : std::vector<Case>{{MediaType::wait, PreviewVideoMonitorView::Content::wait},
                                           {MediaType::audio, PreviewVideoMonitorView::Content::audio},
                                           {MediaType::composition, PreviewVideoMonitorView::Content::composition}}) {
        // Each cue is 10 long, so the points row is shown for it.
        select({cue("Cue", c.type, 10)});
        EXPECT_EQ(panel->content(), c.content) << model::toString(c.type).toStdString();
        EXPECT_FALSE(panel->pointsRow()->isHidden());
        EXPECT_EQ(panel->nameText(), u"Cue"_s);
    }
    // A group cue with no length shows video only when the engine has a preview player; otherwise
    // it shows the no-cue state.
    select({cue("Group", MediaType::group)});
    EXPECT_EQ(panel->content(), engine().previewMediaPlayer() ? PreviewVideoMonitorView::Content::video
                                                              : PreviewVideoMonitorView::Content::noCue);
    select({cue("Song", MediaType::audio, 10)});
    // An audio cue's content widget is a placeholder that carries the cue's name.
    auto* placeholder = qobject_cast<AudioPlaceholderView*>(panel->contentWidget());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->name(), u"Song"_s);
}

TEST_F(PreviewMonitorTest, SetAndGotoPointsFromThePreviewPlayhead)
{
    PlaylistItem still = cue("Still", MediaType::wait, 60);
    // The out point of 10 is earlier than the playhead of 12 set below, so setting the in point
    // there has to move the out point.
    still.outPoint = 10;
    select({still});
    hub().timeTracker().setPreviewTime(12.0);
    QTest::mouseClick(panel->setInButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(first().inPoint, 12.0);
    // The out point is pushed to 0.1 s after the new in point: 12 + 0.1 = 12.1.
    EXPECT_NEAR(*first().outPoint, 12.1, 1e-9);
    // Once the undo group has closed, the in change and the out change it forced together make
    // exactly one undo step.
    ASSERT_TRUE(tv::test::waitUntil([this] { return hub().undoManager().groupingLevel() == 0; }));
    EXPECT_EQ(hub().undoManager().undoCount(), 1);

    // Setting the out point at 3, before the in point of 12, pulls the in point to 0.1 s before
    // it: 2.9.
    hub().timeTracker().setPreviewTime(3.0);
    QTest::mouseClick(panel->setOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(*first().outPoint, 3.0);
    EXPECT_NEAR(first().inPoint, 2.9, 1e-9);

    QTest::mouseClick(panel->gotoInButton(), Qt::LeftButton);
    EXPECT_NEAR(hub().timeTracker().previewTime(), 2.9, 1e-9);
    QTest::mouseClick(panel->gotoOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(hub().timeTracker().previewTime(), 3.0);

    // A cue with no length and no out point: GOTO OUT goes to 0.
    select({cue("Bare", MediaType::wait)});
    hub().timeTracker().setPreviewTime(5);
    QTest::mouseClick(panel->gotoOutButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(hub().timeTracker().previewTime(), 0);
}

TEST_F(PreviewMonitorTest, MuteButtonStates)
{
    // The second cue, an image, is the one placed on air in the program cases.
    select({cue("Clip", MediaType::wait, 10), cue("On air", MediaType::image, 10)});
    struct Case {
        const char* what;
        bool programPlaying;
        bool muted;
        bool enabled;
        const char* help;
    };
    // With program playout active, the button is disabled whatever the mute state, and both such
    // cases share one tooltip.
    const std::vector<Case> cases{
        {"unmuted", false, false, true, "Mute preview audio"},
        {"muted", false, true, true, "Unmute preview audio"},
        {"program playing", true, false, false, "Preview audio disabled: Program playout active"},
        {"program playing, muted", true, true, false, "Preview audio disabled: Program playout active"},
    };
    for (const Case& c : cases) {
        // A playing program is modelled by putting hub item 1 on buffer A and making A the active
        // buffer; not playing clears buffer A's item.
        engine().setCurrentProgramItem(model::ActiveBuffer::a,
                                       c.programPlaying ? std::optional<PlaylistItem>(hub().items()[1]) : std::nullopt);
        engine().setActiveBuffer(model::ActiveBuffer::a);
        engine().setIsPreviewMuted(c.muted);
        panel->refresh();
        EXPECT_EQ(panel->muteButton()->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(panel->muteButton()->toolTip(), QString::fromUtf8(c.help)) << c.what;
    }
    // Clears the program item so the button is enabled again; the click then toggles the engine's
    // mute flag.
    engine().setCurrentProgramItem(model::ActiveBuffer::a, std::nullopt);
    panel->refresh();
    const bool before = engine().isPreviewMutedFlag();
    QTest::mouseClick(panel->muteButton(), Qt::LeftButton);
    EXPECT_NE(engine().isPreviewMutedFlag(), before);
}

TEST_F(PreviewMonitorTest, ScrubBarSeeksWithinTheCueAndKeepsItsWaveform)
{
    PlaylistItem still = cue("Still", MediaType::wait, 10);
    // One thousand samples at 0.5 give the bar a waveform to build.
    still.audioEnvelopeLeft = std::vector<float>(1000, 0.5F);
    select({still});
    PreviewProgressBar& bar = *panel->progressBar();
    const int w = bar.width();
    // A press at the left edge seeks to the cue's start.
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(0, 15));
    EXPECT_DOUBLE_EQ(hub().timeTracker().previewTime(), 0);
    QTest::mouseMove(&bar, QPoint(w / 2, 15));
    // A move 40 pixels past the right edge, with the left button held, must clamp to the cue's
    // length of 10 rather than run past it.
    QMouseEvent past(QEvent::MouseMove, QPointF(w + 40, 15), bar.mapToGlobal(QPointF(w + 40, 15)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bar, &past);
    EXPECT_DOUBLE_EQ(hub().timeTracker().previewTime(), 10);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(w, 15));

    // Grabbing forces a paint, and the paint is where the waveform is built.
    bar.grab();
    const int builds = bar.waveformBuilds();
    EXPECT_GE(builds, 1);
    PlaylistItem same = still;
    // Same length but other values: the cached waveform is kept and not rebuilt.
    same.audioEnvelopeLeft = std::vector<float>(1000, 0.9F);  // same length
    bar.setItem(same);
    bar.grab();
    EXPECT_EQ(bar.waveformBuilds(), builds);
    // Halving the length from 1000 to 500 samples makes exactly one more build.
    same.audioEnvelopeLeft.resize(500);
    bar.setItem(same);
    bar.grab();
    EXPECT_EQ(bar.waveformBuilds(), builds + 1);
}

TEST_F(PreviewMonitorTest, StillImageLoadsOffTheMainThreadAndFollowsTheGravity)
{
    // The folder and the image in it are removed when the test ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QImage square(100, 100, QImage::Format_RGB32);
    square.fill(Qt::red);
    const QString path = folder.filePath(u"square.png"_s);
    ASSERT_TRUE(square.save(path));
    struct Case {
        const char* gravity;
        QColor leftEdge;
        QColor top;
    };
    // In a 160 x 90 area: fit leaves the sides empty, fill cuts top and
    // bottom (red everywhere), stretch fills it all.
    for (const Case& c : std::vector<Case>{{"fit", Qt::black, Qt::red}, {"fill", Qt::red, Qt::red},
                                           {"stretch", Qt::red, Qt::red}}) {
        // The holder's black background is what the parts the image leaves empty read as.
        QWidget holder;
        holder.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::black);
        holder.setPalette(palette);
        holder.resize(160, 90);
        // Parented to the holder, so each case's view is destroyed with its holder at the end of
        // the iteration.
        auto* view = new AsyncImageView(QUrl::fromLocalFile(path), QString::fromLatin1(c.gravity), &holder);
        view->resize(160, 90);
        // The spy exists before show, so the signal of a load that finishes quickly is still
        // caught; the wait allows up to 5 s for the loading off the main thread.
        QSignalSpy loaded(view, &AsyncImageView::imageLoaded);
        holder.show();
        ASSERT_TRUE(loaded.wait(5000)) << c.gravity;
        const QImage grab = holder.grab().toImage();
        EXPECT_EQ(grab.pixelColor(5, 45), c.leftEdge) << c.gravity;
        EXPECT_EQ(grab.pixelColor(80, 2), c.top) << c.gravity;
    }
}

TEST_F(PreviewMonitorTest, PreviewPictureTakesTheCuesGravityScaleAndColours)
{
    // A 64 x 36 frame has the same 16:9 shape as the 160 x 90 area, so fit alone fills it exactly
    // at a scale of 2.5.
    QImage frame(64, 36, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(100, 100, 100));
    PreviewPictureSurface::Look look;
    // Custom: drawn as fit, twice as wide and half as high, clipped.
    look.gravity = u"custom"_s;
    // On top of fit, x 2 makes the picture 320 wide, clipped to 160. y 0.5 makes it 45 high and
    // centred, from y 22.5 to 67.5, so row 10 is black and row 45 is grey.
    look.scaleX = 2;
    look.scaleY = 0.5;
    const QImage custom = PreviewPictureSurface::render(frame, QSize(160, 90), look);
    EXPECT_EQ(custom.pixelColor(2, 45), QColor(100, 100, 100));  // wider than the area
    EXPECT_EQ(custom.pixelColor(80, 10), Qt::black);            // half as high
    EXPECT_EQ(custom.pixelColor(80, 45), QColor(100, 100, 100));
    // Brightness 0.2 lifts a grey of 100 by 51 levels.
    PreviewPictureSurface::Look brighter;
    // 0.2 of the full range of 255 is 51, so a grey of 100 becomes about 151.
    brighter.brightness = 0.2;
    const QImage lifted = PreviewPictureSurface::render(frame, QSize(160, 90), brighter);
    EXPECT_NEAR(lifted.pixelColor(80, 45).red(), 151, 1);
    // Saturation 0 turns a colour grey by its luma.
    QImage red(8, 8, QImage::Format_ARGB32_Premultiplied);
    red.fill(QColor(255, 0, 0));
    PreviewPictureSurface::Look grey;
    // Red at 255 should come out as about 54 in all three channels.
    grey.saturation = 0;
    const QColor greyed = PreviewPictureSurface::render(red, QSize(8, 8), grey).pixelColor(4, 4);
    EXPECT_EQ(greyed.red(), greyed.green());
    EXPECT_NEAR(greyed.red(), 54, 1);
}

// The preview's picture was fitted with a scaled QPainter draw, which hands
// its spans to Qt's global thread pool and waits: every frame queued behind
// whatever that pool ran, the GUI thread's own fills among it.
TEST(PreviewPicture, FitsAFrameWithoutQtsGlobalThreadPool)
{
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(30, 180, 220));
    // The blocker holds Qt's global thread pool until it is released.
    tv::test::GlobalPoolBlocker pool;
    // Reached only when the fit waits for the pool.
    pool.releaseAt(tv::test::GlobalPoolBlocker::Clock::now() + std::chrono::seconds(20));
    // Default look: a 1920 x 1080 frame fitted into 371 x 207.
    const QImage fitted = PreviewPictureSurface::render(frame, QSize(371, 207), PreviewPictureSurface::Look{});
    // Checked straight after the render returns; if rendering had needed the pool, it would have
    // waited until the 20 s release.
    EXPECT_FALSE(pool.releasedByDeadline()) << "the fit waited for Qt's global thread pool";
    // The centre of 371 x 207 is (185, 103); a tolerance of 2 allows for rounding when scaling.
    const QColor centre = fitted.pixelColor(185, 103);
    EXPECT_NEAR(centre.red(), 30, 2);
    EXPECT_NEAR(centre.green(), 180, 2);
    EXPECT_NEAR(centre.blue(), 220, 2);
}

}  // namespace
}  // namespace tv::ui
