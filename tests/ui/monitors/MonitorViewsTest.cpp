// The monitor strip's widgets on the playout tests' hub: the GO button's
// circle, the transition column's presses, the meter's grid grabbed at a
// tone level, and the program monitor's picture: a published master frame
// reaches the grab within two ticks, 8-bit and half float alike, each
// frame is drawn once (again only for a new size), and a hidden monitor
// renders nothing; a program time tick repaints no panel that does not
// show it.

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "audio/AudioEngine.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "media/ProgramLayerID.h"
#include "platform/ManualTickSource.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlayoutFixture.h"
#include "support/GlobalPoolBlocker.h"
#include "model/PlaybackTimeTracker.h"
#include "ui/monitors/ActiveTransportView.h"
#include "ui/monitors/AudioMeterBarView.h"
#include "ui/monitors/GlobalControlsView.h"
#include "ui/monitors/GlowingRedDot.h"
#include "ui/monitors/MonitorPictureSurface.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/monitors/MonitorsViewModel.h"
#include "ui/monitors/PanelButton.h"
#include "ui/monitors/ProjectOutputVideoView.h"
#include "ui/monitors/TakeButton.h"
#include "ui/monitors/TransitionCenterColumnView.h"
#include "ui/playlist/PreviewVideoMonitorView.h"

#include <QFloat16>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Builds on the playout fixture, whose hub, engine, show() and destroyHub() the tests use, and
// adds settings and UI state on a temporary defaults store. It gathers them, with the shared frame
// bus and a manual tick source, into the PanelServices that each panel under test is built with.
class MonitorViews : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // Every test here needs a display; without DISPLAY the test is skipped before any widget
        // is made.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        // Settings and UI state both read and write the fixture's temporary store, and report
        // errors to the fixture's error manager.
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
        services.hub = &hub();
        services.settings = appSettings.get();
        services.interfaceState = state.get();
        services.errors = &errors.manager();
        services.defaults = store.get();
        services.frameBus = &bus;
        // The factory captures this and returns the member when it is called, so a test that
        // replaces ticks before building a panel hands that panel the new source.
        services.makeTickSource = [this] { return ticks; };
    }
    // The hub is torn down only after the test body has returned, so the widgets a test made as
    // locals are already gone by then.
    void TearDown() override { destroyHub(); }

    // Grabs the whole widget and reads one pixel. The point is in logical coordinates and is
    // scaled by the image's device pixel ratio, so on a 2x screen (10, 20) reads image pixel (20,
    // 40).
    static QColor colourAt(QWidget& widget, QPointF at)
    {
        const QImage image = widget.grab().toImage();
        return image.pixelColor((at * image.devicePixelRatio()).toPoint());
    }

    // A frame of one colour: 8-bit BGRA, or half-float RGBA.
    static std::shared_ptr<media::PixelBuffer> frameOf(QColor colour, media::PixelFormat format)
    {
        // A bgra8 pixel takes four bytes and a pixel of the other format takes four half floats
        // (eight bytes), hence the offsets 4 * x and 8 * x. Each line is reached through row(y).
        auto frame = media::PixelBuffer::create(64, 36, format);
        for (int y = 0; y < frame->height(); ++y) {
            std::uint8_t* row = frame->row(y);
            for (int x = 0; x < frame->width(); ++x) {
                if (format == media::PixelFormat::bgra8) {
                    // BGRA order with opaque alpha: QColor(200, 40, 90) is stored as the bytes 90,
                    // 40, 200, 255.
                    const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(colour.blue()),
                                                  static_cast<std::uint8_t>(colour.green()),
                                                  static_cast<std::uint8_t>(colour.red()), 255};
                    std::memcpy(row + 4 * x, bgra, 4);
                } else {
                    // The half-float pixel holds the colour's 0..1 components in RGBA order, so an
                    // 8-bit 200 becomes about 0.784, with alpha 1.0.
                    const qfloat16 rgba[4] = {qfloat16(colour.redF()), qfloat16(colour.greenF()),
                                              qfloat16(colour.blueF()), qfloat16(1.0F)};
                    std::memcpy(row + 8 * x, rgba, 8);
                }
            }
        }
        return frame;
    }

    // A monitor on this fixture's bus and tick source, 320 x 180 and shown.
    std::unique_ptr<MonitorPictureSurface> shownSurface()
    {
        // Takes the fixture's current ticks, so a test that swaps the source first gets the new
        // one. The fixed 320 x 180 size puts the centre at (160, 90).
        MonitorPictureSurface::Options options;
        options.frameBus = &bus;
        options.tickSource = ticks;
        auto surface = std::make_unique<MonitorPictureSurface>(options);
        surface->resize(320, 180);
        surface->show();
        return surface;
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    // The application's bus: a frame counts only with a texture, made on its GPU device.
    media::FrameBus& bus = media::FrameBus::shared();
    // A manual source advances its link only when a test calls tick(), so a test can count
    // presented frames tick by tick.
    std::shared_ptr<platform::ManualTickSource> ticks = std::make_shared<platform::ManualTickSource>();
    PanelServices services;
};

TEST_F(MonitorViews, GoFiresOnlyInsideTheCircleAndOnlyWhileEnabled)
{
    int takes = 0;
    // The take callback counts fires. The button starts out disabled, so the first click at the
    // circle's centre must leave the count at zero.
    TakeButton button([&takes] { ++takes; }, u"help"_s);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    const QPoint centre = button.circleRect().center().toPoint();
    // The test message says this point is inside the square but outside the circle. Its distance
    // from the centre is sqrt(2)·(r−3), which exceeds r only while the radius is above about 10
    // pixels.
    const QPoint corner = button.circleRect().topLeft().toPoint() + QPoint(3, 3);
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(takes, 0) << "disabled";
    button.setTakeEnabled(true);
    QTest::mouseClick(&button, Qt::LeftButton, {}, corner);
    EXPECT_EQ(takes, 0) << "inside the square, outside the circle";
    QTest::mouseClick(&button, Qt::LeftButton, {}, centre);
    EXPECT_EQ(takes, 1);
    // After enabling, the pixel 30 points below the circle's centre is expected to have a green
    // channel of exactly 199.
    EXPECT_EQ(colourAt(button, button.circleRect().center() + QPointF(0, 30)).green(), 199) << "the green fill";
}

TEST_F(MonitorViews, TheColumnsPressesWriteTheSettingsAndTheSelectionFollows)
{
    MonitorsViewModel model(services);
    TransitionCenterColumnView column(model);
    column.resize(160, 400);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    // Finds a button by caption. A missing caption records a failure and returns null.
    const auto button = [&](const QString& caption) {
        for (PanelButton* b : column.findChildren<PanelButton*>())
            if (b->text() == caption)
                return b;
        ADD_FAILURE() << caption.toStdString();
        return static_cast<PanelButton*>(nullptr);
    };
    const auto press = [&](const char* caption) {
        QTest::mouseClick(button(QString::fromLatin1(caption)), Qt::LeftButton);
        // Lets queued updates from the settings reach the column before the settings and the
        // selection are checked.
        QCoreApplication::processEvents();
    };
    // Each step gives the caption pressed, the type and duration the settings must then hold, and
    // the exact captions that must be selected; every other PanelButton must be unselected. The
    // steps build on each other: after CUT the duration reads 0.0, yet DISSOLVE stays selected
    // beside CUT; DIP BLK keeps the 0.5 set by the earlier 0.5s press.
    const struct {
        const char* press;
        const char* type;
        double duration;
        std::vector<const char*> selected;
    } steps[] = {
        {"CUT", "cut", 0.0, {"CUT", "DISSOLVE"}},
        {"WIPE", "wipe", 1.0, {"1.0s", "WIPE"}},
        {"2.0s", "wipe", 2.0, {"2.0s", "WIPE"}},
        {"CUT", "cut", 0.0, {"CUT", "DISSOLVE"}},
        {"0.5s", "dissolve", 0.5, {"0.5s", "DISSOLVE"}},
        {"DIP BLK", "dipBlack", 0.5, {"0.5s", "DIP BLK"}},
    };
    for (const auto& step : steps) {
        press(step.press);
        EXPECT_EQ(appSettings->transitionType(), QString::fromLatin1(step.type)) << "after " << step.press;
        EXPECT_EQ(appSettings->transitionDuration(), step.duration) << "after " << step.press;
        for (PanelButton* b : column.findChildren<PanelButton*>()) {
            // A button is expected to be selected only when its text equals one of the step's
            // captions.
            const bool expected = std::find_if(step.selected.begin(), step.selected.end(), [&](const char* c) {
                                      return b->text() == QString::fromLatin1(c);
                                  }) != step.selected.end();
            EXPECT_EQ(b->isSelected(), expected) << b->text().toStdString() << " after " << step.press;
        }
    }
    // With no cue selected, GO is disabled. After the fixture's show() puts up an image cue and
    // events run, GO must be enabled.
    EXPECT_FALSE(column.takeButton()->isTakeEnabled()) << "no cue selected";
    show({playout::test::cue("A", model::MediaType::image, 5)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(column.takeButton()->isTakeEnabled());
}

TEST_F(MonitorViews, TheMeterShowsTheToneOnItsMarkInItsZoneColours)
{
    MonitorsViewModel model(services);
    // The meter reads its levels through the view model at the given envelope rate. The test calls
    // updateMeters itself rather than waiting on a timer.
    AudioMeterBarView meter(model, MonitorsViewModel::kAudioEnvelopeSamplesPerSecond);
    // On the dark strip, as in the window.
    QPalette dark = meter.palette();
    // A black Window colour plus autoFillBackground paints the dark strip behind the segments, so
    // an unlit segment reads dark in the grab.
    dark.setColor(QPalette::Window, Qt::black);
    meter.setPalette(dark);
    meter.setAutoFillBackground(true);
    meter.resize(AudioMeterBarView::kWidth, 300);
    meter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&meter));
    // A tone at -6 dB on the left channel only. The test expects forty updateMeters calls to bring
    // the left level to its steady value.
    hub().audioEngine().setSelectedToneLevelDB(-6);
    hub().audioEngine().setSelectedToneChannel(u"Left"_s);
    hub().audioEngine().setToneGeneratorActive(true);
    for (int i = 0; i < 40; ++i)
        meter.updateMeters();
    // The level is expected to be 18 / 23.99, and the grab checks below agree with it: row 18 is
    // lit and row 19 is not.
    EXPECT_NEAR(meter.leftChannel().level, 18 / 23.99, 1e-6);
    EXPECT_EQ(meter.rightChannel().level, 0.0) << "the right channel stays dark";
    // The middle of a pair's first segment.
    const auto centreOf = [&](int row, bool right) {
        // segmentRect gives one side's pair of segments in a row. Two points in from its left
        // edge, at mid-height, lands in the pair's first segment.
        const QRectF pair = meter.segmentRect(row, right);
        return QPointF(pair.left() + 2, pair.center().y());
    };
    // Row 18 must read yellow while row 3 reads green, so a lit segment's colour depends on its
    // row.
    const QColor yellow = colourAt(meter, centreOf(18, false));
    EXPECT_GT(yellow.red(), 200);
    EXPECT_GT(yellow.green(), 180);
    EXPECT_LT(yellow.blue(), 60) << "row 18 lit yellow";
    EXPECT_GT(colourAt(meter, centreOf(3, false)).green(), 200);
    EXPECT_LT(colourAt(meter, centreOf(3, false)).red(), 80) << "row 3 lit green";
    EXPECT_LT(colourAt(meter, centreOf(19, false)).red(), 100) << "row 19 unlit";
    EXPECT_LT(colourAt(meter, centreOf(3, true)).green(), 100) << "right pair unlit";
    hub().audioEngine().setToneGeneratorActive(false);
}

TEST_F(MonitorViews, APublishedMasterFrameReachesTheMonitorWithinTwoTicks)
{
    const struct {
        media::PixelFormat format;
        QColor colour;
    } cases[] = {{media::PixelFormat::bgra8, QColor(200, 40, 90)}, {media::PixelFormat::rgba16f, QColor(30, 180, 220)}};
    // Skips without a GPU device on the bus, since a frame counts only with a texture made on it.
    if (!bus.device())
        GTEST_SKIP() << "no GPU device";
    for (const auto& c : cases) {
        // Each case gets a new source before shownSurface reads it, so each surface starts with an
        // open source.
        ticks = std::make_shared<platform::ManualTickSource>();  // a stopped link closes its source
        const auto monitor = shownSurface();
        MonitorPictureSurface& surface = *monitor;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
        bus.publish(media::ProgramLayerID::masterCanvas(), frameOf(c.colour, c.format), 1.0);
        // Up to two ticks, each followed by a drain of the renderer; the loop stops as soon as a
        // frame is presented. The assert that follows therefore checks both arrival within two
        // ticks and exactly one presentation.
        for (int i = 0; i < 2 && surface.framesPresented() == 0; ++i) {
            ASSERT_TRUE(ticks->tick());
            surface.renderer().drain();
        }
        ASSERT_EQ(surface.framesPresented(), 1);
        QCoreApplication::processEvents();
        // The tolerance of 2 per channel allows for conversion; for example, the half-float case
        // takes 180 through about 0.706 and back.
        const QColor shown = colourAt(surface, {160, 90});
        EXPECT_NEAR(shown.red(), c.colour.red(), 2);
        EXPECT_NEAR(shown.green(), c.colour.green(), 2);
        EXPECT_NEAR(shown.blue(), c.colour.blue(), 2);

        surface.hide();
        // After hide(), tick() is expected to return false and the presented count to stay where
        // it was.
        const qint64 before = surface.framesPresented();
        EXPECT_FALSE(ticks->tick()) << "a hidden monitor's link is paused";
        surface.renderer().drain();
        EXPECT_EQ(surface.framesPresented(), before);
    }
}

// The monitor redrew and repainted the same master frame on every tick of
// its link, also when the master renderer had published nothing since.
TEST_F(MonitorViews, TheMonitorDrawsEachMasterFrameOnceAndAgainOnlyForANewSize)
{
    if (!bus.device())
        GTEST_SKIP() << "no GPU device";
    const auto monitor = shownSurface();
    MonitorPictureSurface& surface = *monitor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // One tick plus a drain, and every tick must succeed.
    const auto tick = [&] {
        EXPECT_TRUE(ticks->tick());
        surface.renderer().drain();
    };
    const auto first = frameOf(QColor(200, 40, 90), media::PixelFormat::bgra8);
    bus.publish(media::ProgramLayerID::masterCanvas(), first, 1.0);
    // qWaitFor retries, spinning the event loop between tries, until the first frame is presented
    // or its default timeout ends.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        tick();
        return surface.framesPresented() == 1;
    }));
    // Three more ticks with nothing new published must leave the count at one.
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(surface.framesPresented(), 1) << "ticks without a new frame";

    // markModified on the same buffer counts as new content, so one tick brings the count to 2. A
    // different buffer published at time 2.0 then brings it to 3.
    first->markModified();  // the same buffer written again
    tick();
    EXPECT_EQ(surface.framesPresented(), 2);
    bus.publish(media::ProgramLayerID::masterCanvas(), frameOf(QColor(30, 180, 220), media::PixelFormat::bgra8), 2.0);
    tick();
    EXPECT_EQ(surface.framesPresented(), 3);

    // A resize alone, with no new frame, must redraw the frame on air once, bringing the count to
    // 4.
    surface.resize(400, 225);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        tick();
        return surface.framesPresented() == 4;
    })) << "the frame on air fitted to the new size";
    QCoreApplication::processEvents();
    // (360, 200) lies outside the old 320 x 180 area. The second frame's colour there shows the
    // picture was fitted to 400 x 225.
    const QColor beyondTheOldSize = colourAt(surface, {360, 200});
    EXPECT_NEAR(beyondTheOldSize.red(), 30, 2);
    EXPECT_NEAR(beyondTheOldSize.green(), 180, 2);
    EXPECT_NEAR(beyondTheOldSize.blue(), 220, 2);
}

// The monitor fitted each master frame with a scaled QPainter draw, which
// hands its spans to Qt's global thread pool and waits: every frame queued
// behind whatever that pool ran, the GUI thread's own fills among it.
TEST_F(MonitorViews, TheMonitorFitsAFrameWithoutQtsGlobalThreadPool)
{
    if (!bus.device())
        GTEST_SKIP() << "no GPU device";
    const auto monitor = shownSurface();
    MonitorPictureSurface& surface = *monitor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // The blocker occupies Qt's global thread pool; releaseAt frees it after twenty seconds.
    tv::test::GlobalPoolBlocker pool;
    // Reached only when the fit waits for the pool.
    pool.releaseAt(tv::test::GlobalPoolBlocker::Clock::now() + std::chrono::seconds(20));
    bus.publish(media::ProgramLayerID::masterCanvas(), frameOf(QColor(200, 40, 90), media::PixelFormat::bgra8), 1.0);
    // The same two-tick loop as above; a fit that needed the pool would stall here until the
    // deadline.
    for (int i = 0; i < 2 && surface.framesPresented() == 0; ++i) {
        ASSERT_TRUE(ticks->tick());
        surface.renderer().drain();
    }
    EXPECT_EQ(surface.framesPresented(), 1);
    // releasedByDeadline false means the frame was presented without the deadline ever freeing the
    // pool.
    EXPECT_FALSE(pool.releasedByDeadline()) << "the fit waited for Qt's global thread pool";
}

// Counts the paint events of the widgets it watches.
class PaintCounter final : public QObject {
public:
    // Sets the widget's count to zero and starts filtering its events.
    void watch(QWidget* widget)
    {
        counts[widget] = 0;
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Counts paint events only and returns false, so every event still reaches the widget.
        if (event->type() == QEvent::Paint)
            ++counts[watched];
        return false;
    }
    // Keyed by object pointer; reading an unwatched object through operator[] adds a zero entry
    // for it.
    std::map<QObject*, int> counts;
};

// Each change of the show (the program time, many times a second) repainted
// the program card, the preview panel, the transport plate and every panel
// button of the strip and the controls, though none of them had changed.
TEST_F(MonitorViews, AProgramTimeTickRepaintsNoPanelThatDoesNotShowIt)
{
    // Program time is set to 2.0 before the panels exist, so their first texts already show it.
    hub().timeTracker().setProgramTime(2.0);
    MonitorsView strip(services);
    strip.setPreviewPanel(new PreviewVideoMonitorView(strip.viewModel()));
    GlobalControlsView controls(services);
    strip.resize(1400, 420);
    controls.resize(1400, 120);
    // Watched from before the first paint, which may come with the exposure.
    PaintCounter painted;
    // The watched panels are the program monitor, the preview panel, the transport view and every
    // visible PanelButton of both windows. Hidden buttons are left out, since a hidden widget gets
    // no paint events.
    std::vector<QWidget*> panels = {strip.programMonitor(), strip.previewPanel(),
                                    controls.findChild<ActiveTransportView*>()};
    for (QWidget* parent : {static_cast<QWidget*>(&strip), static_cast<QWidget*>(&controls)})
        for (PanelButton* button : parent->findChildren<PanelButton*>())
            if (!button->isHidden())
                panels.push_back(button);
    for (QWidget* panel : panels) {
        // A null entry fails here, before watch() would dereference it.
        ASSERT_NE(panel, nullptr);
        painted.watch(panel);
    }
    painted.watch(&strip);
    painted.watch(&controls);
    strip.show();
    controls.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controls));
    // Shown once, before the time moves: the windows' first paints, each
    // with every child in it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.counts[&strip] > 0 && painted.counts[&controls] > 0; }));
    // Once both windows have painted for the first time, every count is cleared, so only paints
    // caused by the time changes are counted.
    QCoreApplication::processEvents();
    for (auto& c : painted.counts)
        c.second = 0;

    // Within one second: the timecodes' texts stay as they are.
    for (int i = 1; i <= 10; ++i) {
        // Ten steps of 0.05 move the time from 2.05 to 2.5, all inside the same second. Two event
        // rounds per step let anything queued in the first round be painted in the second.
        hub().timeTracker().setProgramTime(2.0 + 0.05 * i);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // On failure the message names the class and the accessible name of the panel that repainted.
    for (QWidget* panel : panels)
        EXPECT_EQ(painted.counts[panel], 0) << panel->metaObject()->className() << " " << panel->accessibleName().toStdString();
}

TEST_F(MonitorViews, TheProgramMonitorShowsTheCueOnAirAndBlackOutputWithoutOne)
{
    MonitorsViewModel model(services);
    ProjectOutputVideoView monitor(model);
    monitor.resize(640, 420);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    // Before any take, the footer reads "Black Output".
    EXPECT_EQ(monitor.footerText(), u"Black Output"_s);
    show({playout::test::cue("Opening Still", model::MediaType::image, 5)});
    engine().take();
    // A zero wait and processEvents let the queued changes from the take reach the view before it
    // is checked.
    QTest::qWait(0);
    QCoreApplication::processEvents();
    // The hub must have an item on air; otherwise the footer and dot checks would prove nothing.
    ASSERT_TRUE(hub().activeProgramItem().has_value());
    EXPECT_EQ(monitor.footerText(), u"Opening Still"_s);
    EXPECT_TRUE(monitor.onAirDot()->isActive());
}

// The projector badge's green stays in the badge: with the output windows
// open the program picture is not painted over.
TEST_F(MonitorViews, TheProjectorBadgeLeavesTheProgramPictureUncovered)
{
    MonitorsViewModel model(services);
    ProjectOutputVideoView monitor(model);
    monitor.resize(640, 420);
    monitor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&monitor));
    // Lets pending events paint, then reads the grab's centre pixel.
    const auto middle = [&monitor] {
        QCoreApplication::processEvents();
        const QImage grab = monitor.grab().toImage();
        return grab.pixelColor(grab.rect().center());
    };
    const QColor closed = middle();
    // With project output turned on, the centre pixel must equal the closed state exactly, not
    // just come close.
    hub().setIsProjectOutputActive(true);
    QTest::qWait(0);
    const QColor open = middle();
    EXPECT_EQ(open, closed) << "the picture turned " << open.name().toStdString() << " with the output windows open";
}

}  // namespace
}  // namespace tv::ui

namespace tv::ui {
namespace {

TEST_F(MonitorViews, NoGoWhileMappingAClickChoosesTake)
{
    MonitorsViewModel model(services);
    // With mapping mode on, a click on GO's circle must choose take as the action being mapped and
    // leave nothing on air; with the mode off, the same click must take the cue.
    TransitionCenterColumnView column(model);
    column.resize(160, 400);
    column.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&column));
    show({playout::test::cue("A", model::MediaType::image, 5)});
    QCoreApplication::processEvents();
    state->setIsVisualMappingMode(true);
    QCoreApplication::processEvents();
    TakeButton* take = column.takeButton();
    // The click goes to whichever child is topmost at the circle's centre in column coordinates,
    // as a real click would.
    const QPoint centre = take->mapTo(&column, take->circleRect().center().toPoint());
    QWidget* hit = column.childAt(centre);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&column, centre));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(hub().activeProgramItem().has_value()) << "no GO while mapping";
    EXPECT_EQ(state->activeMappingAction(), model::MIDIActionType::take);
    state->setIsVisualMappingMode(false);
    QCoreApplication::processEvents();
    // childAt is asked again after mapping mode ends, because the topmost child at that point may
    // differ between the modes.
    hit = column.childAt(centre);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&column, centre));
    QTest::qWait(0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(hub().activeProgramItem().has_value()) << "mode off: GO";
}

}  // namespace
}  // namespace tv::ui
