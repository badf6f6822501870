// The output settings cards as the operator uses them: typed numbers and
// sliders reaching the outputs, the switches that stash and restore, the
// SDI health following the card's carrier, the test card's tiles and
// pills, the tone's chips, and the audio section's device list and rescan.

#include "ui/patchbay/PatchBayFixture.h"
#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "audio/ToneGeneratorControl.h"
#include "devices/NDIOutputManager.h"
#include "devices/ndi/NDITestRig.h"
#include "media/FrameBus.h"
#include "output/DeckLinkSDIManager.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/MockDeckLinkOutput.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/ManualTickSource.h"
#include "ui/common/DisclosureSection.h"
#include "ui/common/DoubleSlider.h"
#include "ui/common/InlineNumericField.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/outputsettings/DirectAudioRoutingSectionView.h"
#include "ui/outputsettings/EdgeBlendingSettingsCardView.h"
#include "ui/outputsettings/HardwareColorPipelineCardView.h"
#include "ui/outputsettings/NDISettingsSectionView.h"
#include "ui/outputsettings/ScreenFitAndKeystoneCardView.h"
#include "ui/outputsettings/TestCardGeneratorCardView.h"
#include "ui/outputsettings/ToneGeneratorSettingsCardView.h"
#include "ui/patchbay/OutputPatchBayView.h"
#include "ui/patchbay/OutputPatchBayViewModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// A namespace of its own: the unity build joins this file with the patch
// bay's tests, whose helpers have the same names.
namespace tv::ui::settings_cards {
namespace {

using Gravity = model::VideoWallGravity;
using Edge = EdgeBlendingSettingsCardView::Edge;
using namespace std::chrono_literals;

// Three passes of event processing, with no wait, let the queued writes a card makes reach the
// routing manager and come back to the card.
void settleCards()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Types into a number box and presses Return; the write lands a turn later.
void type(InlineNumericField& field, const QString& text)
{
    // Selecting all first makes the typed text replace the field's contents, and Return commits
    // it.
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, text);
    QTest::keyClick(&field, Qt::Key_Return);
    settleCards();
}

// Compares red, green and blue within a tolerance and ignores alpha. For example, (200, 10, 10) is
// near (230, 0, 0) with the default of 40, but not near (250, 0, 0).
bool nearTo(const QColor& a, const QColor& b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Renders the widget into an image and reads its middle pixel, for example the fill of a status
// dot.
QColor centreColour(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A tone generator that records the last configured type. On updateToneState it also records the
// type that would sound, which lets a test tell a restart with the new type from one with the old
// type.
class RecordingTone final : public audio::ToneGeneratorControl {
public:
    void configure(const QString& type, float, const QString&) override { configuredType = type; }
    void syncToPreferredDevice(quint32) override {}
    void setActive(bool active) override { active_ = active; }
    bool isActive() const override { return active_; }
    void updateToneState() override
    {
        // What sounds: the type configured when the tone is (re)started.
        soundingType = active_ ? configuredType : QString();
    }
    void shutdown() override {}

    QString configuredType;
    QString soundingType;

private:
    bool active_ = false;
};

// Counts each device read and returns an empty list, so a test can see that the audio devices were
// rescanned.
class CountingDeviceList final : public platform::AudioDeviceListSource {
public:
    model::Result<platform::AudioDeviceList> devices() override
    {
        ++reads;
        return platform::AudioDeviceList{};
    }
    int reads = 0;
};

class OutputSettingsCards : public test::PatchBayFixture {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        // The fake tone and device list go into audioServices before the base SetUp runs, so they
        // are in place when it builds on them.
        audioServices.toneGenerator = &tone;
        audioServices.deviceListSource = &engineDevices;
        test::PatchBayFixture::SetUp();
        app::SettingsManager::Options settingsOptions;
        settingsOptions.defaults = store.get();
        settingsOptions.errorManager = &errors.manager();
        appSettings = std::make_unique<app::SettingsManager>(settingsOptions);
        app::UIStateController::Options stateOptions;
        stateOptions.defaults = store.get();
        stateOptions.errorManager = &errors.manager();
        state = std::make_unique<app::UIStateController>(stateOptions);
    }
    void TearDown() override
    {
        // The cards go first because they refer to the routing manager.
        cards.clear();
        // routing is null when SetUp skipped before the base SetUp ran; then there is nothing of
        // the base to tear down.
        if (routing)
            test::PatchBayFixture::TearDown();
    }
    // Takes ownership of a card, gives it a width of 360 and its preferred height, then shows it.
    // The card stays in cards until TearDown, so the returned reference lives for the whole test.
    template <typename Card>
    Card& show(std::unique_ptr<Card> card)
    {
        Card& shown = *card;
        shown.resize(360, shown.sizeHint().height());
        shown.show();
        cards.push_back(std::move(card));
        settleCards();
        return shown;
    }
    // Builds the screen fit and keystone card on the given output index; nullopt means no output
    // is selected.
    ScreenFitAndKeystoneCardView& fitCard(std::optional<qint64> index = 0)
    {
        return show(std::make_unique<ScreenFitAndKeystoneCardView>(*routing, appSettings.get(), state.get(), index));
    }

    RecordingTone tone;
    CountingDeviceList engineDevices;
    std::unique_ptr<app::SettingsManager> appSettings;
    std::unique_ptr<app::UIStateController> state;
    std::vector<std::unique_ptr<QWidget>> cards;
};

// ---- screen fit ----

TEST_F(OutputSettingsCards, ModeButtonsStoreRawTextsAndOnlyCustomShowsItsScales)
{
    addOutputs(1);
    ScreenFitAndKeystoneCardView& card = fitCard();
    EXPECT_EQ(card.mode(), Gravity::stretch) << "absent mode reads Stretch";
    EXPECT_TRUE(card.customPanel()->isHidden());

    struct Case {
        Gravity pressed;
        const char* stored;
        bool panel;
    };
    // Each case gives the button pressed, the raw text it stores in screenFitMode, and whether the
    // custom scale panel shows.
    const Case cases[] = {{Gravity::stretch, "stretch", false},
                          {Gravity::custom, "custom", true},
                          {Gravity::fit, "fit", false},
                          {Gravity::fill, "fill", false}};
    for (const Case& c : cases) {
        // A new spy for each case checks that one press publishes exactly one
        // canvasDisplaysChanged.
        QSignalSpy published(routing.get(), &output::OutputRoutingManager::canvasDisplaysChanged);
        QTest::mouseClick(card.modeButton(c.pressed), Qt::LeftButton);
        settleCards();
        EXPECT_EQ(output(0).screenFitMode, QString::fromLatin1(c.stored));
        EXPECT_EQ(published.count(), 1) << c.stored;
        EXPECT_EQ(card.customPanel()->isVisible(), c.panel) << c.stored;
    }

    // A text that names no mode reads Stretch.
    auto outputs = routing->canvasDisplays();
    // The unknown text is written straight through the routing manager, not through the card.
    outputs[0].screenFitMode = QStringLiteral("zoom");
    routing->setCanvasDisplays(outputs);
    settleCards();
    EXPECT_EQ(card.mode(), Gravity::stretch);
    // The Stretch button is drawn with the selected cyan text.
    EXPECT_EQ(card.modeButton(Gravity::stretch)->look().text, system_color::cyan());
}

TEST_F(OutputSettingsCards, TypedScalesClampAndTheFactorsOutliveLeavingCustom)
{
    addOutputs(1);
    ScreenFitAndKeystoneCardView& card = fitCard();
    QTest::mouseClick(card.modeButton(Gravity::custom), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(card.scaleField(false)->text(), QStringLiteral("1.00"));
    // "5" is above the scale range, so X is stored at its maximum of 4.0.
    type(*card.scaleField(false), QStringLiteral("5"));
    EXPECT_EQ(output(0).screenFitCustomScaleX, 4.0);
    // "nan" stores nothing: Y stays absent and the field shows 1.00 again.
    type(*card.scaleField(true), QStringLiteral("nan"));
    EXPECT_FALSE(output(0).screenFitCustomScaleY.has_value()) << "NaN is no number: nothing stored";
    EXPECT_EQ(card.scaleField(true)->text(), QStringLiteral("1.00"));

    // The slider writes as it moves; the box follows while it has no focus.
    card.scaleField(false)->clearFocus();
    // End moves the Y slider to its maximum. The slider writes 4.0, and the unfocused field
    // follows.
    card.scaleSlider(true)->setFocus();
    QTest::keyClick(card.scaleSlider(true), Qt::Key_End);
    settleCards();
    EXPECT_EQ(output(0).screenFitCustomScaleY, 4.0);
    EXPECT_EQ(card.scaleField(true)->text(), QStringLiteral("4.00"));

    // Leaving Custom only hides the panel; the stored X factor of 4.0 stays.
    QTest::mouseClick(card.modeButton(Gravity::fit), Qt::LeftButton);
    settleCards();
    EXPECT_TRUE(card.customPanel()->isHidden());
    EXPECT_EQ(output(0).screenFitCustomScaleX, 4.0);
}

TEST_F(OutputSettingsCards, WithoutASelectionOnlyTheHeadersAndTheOverlaySwitchRemain)
{
    addOutputs(1);
    // With no output selected, the placeholder replaces the mode buttons and the corner panel.
    // Reset and the resolution switch still work, and the switch writes to the UI state. writeMode
    // has no output to write to, so screenFitMode stays absent.
    ScreenFitAndKeystoneCardView& card = fitCard(std::nullopt);
    EXPECT_TRUE(card.fitPlaceholder()->isVisible());
    EXPECT_TRUE(card.modeButton(Gravity::fit)->isHidden() || !card.modeButton(Gravity::fit)->isVisible());
    EXPECT_TRUE(card.cornerPanel()->isHidden());
    EXPECT_TRUE(card.resetButton()->isVisible());
    QTest::mouseClick(card.resolutionSwitch(), Qt::LeftButton);
    EXPECT_TRUE(state->showResolutionHUD());
    card.writeMode(Gravity::fill);
    EXPECT_FALSE(output(0).screenFitMode.has_value());
}

// ---- keystone ----

TEST_F(OutputSettingsCards, TypedCornersClampOneAxisAndSwitchingOffAndOnRestores)
{
    addOutputs(2);
    routing->setKeystoneEnabled(true);
    ScreenFitAndKeystoneCardView& card = fitCard(1);
    ASSERT_TRUE(card.cornerPanel()->isVisible());
    // The default corners form the unit square as x, y pairs, in corner index order: (0,0), (1,0),
    // (0,1) and (1,1).
    const char* fresh[4][2] = {{"0.00", "0.00"}, {"1.00", "0.00"}, {"0.00", "1.00"}, {"1.00", "1.00"}};
    for (int c = 0; c < 4; ++c)
        for (int axis = 0; axis < 2; ++axis)
            EXPECT_EQ(card.cornerField(c, axis)->text(), QString::fromLatin1(fresh[c][axis])) << c << axis;

    using Corner = model::CanvasDisplayConfig::KeystoneCorner;
    // Typed corner values are kept within [-0.5, 1.5] on the typed axis only: "2" on top-right x
    // becomes 1.5, and "-1" on bottom-left y becomes -0.5.
    type(*card.cornerField(int(Corner::topRight), 0), QStringLiteral("2"));
    EXPECT_EQ(routing->keystoneCorner(1, Corner::topRight), QPointF(1.5, 0.0));
    type(*card.cornerField(int(Corner::bottomLeft), 1), QStringLiteral("-1"));
    EXPECT_EQ(routing->keystoneCorner(1, Corner::bottomLeft), QPointF(0.0, -0.5));
    EXPECT_EQ(routing->keystoneCorner(0, Corner::topRight), QPointF(1.0, 0.0)) << "only the selected output";

    // Switching keystone off hides the corners and shows the placeholder. Switching it back on
    // shows output 1's stored 1.5 again.
    QTest::mouseClick(card.keystoneSwitch(), Qt::LeftButton);
    settleCards();
    EXPECT_FALSE(routing->isKeystoneEnabled());
    EXPECT_TRUE(card.cornerPanel()->isHidden());
    EXPECT_TRUE(card.keystonePlaceholder()->text().startsWith(QStringLiteral("Keystone alignment is currently")));
    QTest::mouseClick(card.keystoneSwitch(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(routing->keystoneCorner(1, Corner::topRight), QPointF(1.5, 0.0));
    EXPECT_EQ(card.cornerField(int(Corner::topRight), 0)->text(), QStringLiteral("1.50"));

    // Output 0's corner is moved directly, and Reset returns the corners of both outputs to their
    // defaults.
    routing->setKeystoneCorner(0, Corner::topLeft, 0.2, 0.2);
    QTest::mouseClick(card.resetButton(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(routing->keystoneCorner(0, Corner::topLeft), QPointF(0, 0)) << "Reset puts back every output";
    EXPECT_EQ(routing->keystoneCorner(1, Corner::topRight), QPointF(1, 0));
}

// ---- edge blending ----

TEST_F(OutputSettingsCards, BlendWidthsCutToWholePixelsClampAndComeBackAfterOffAndOn)
{
    addOutputs(2);
    auto& card = show(std::make_unique<EdgeBlendingSettingsCardView>(*routing, appSettings.get()));
    // While blending is off, the settings are hidden and no output panel is built.
    EXPECT_TRUE(card.settingsBlock()->isHidden());
    EXPECT_EQ(card.panelCount(), 0);
    QTest::mouseClick(card.enableSwitch(), Qt::LeftButton);
    settleCards();
    // Switching blending on builds one panel per output, titled from OUT 1.
    ASSERT_EQ(card.panelCount(), 2);
    EXPECT_EQ(card.powerReadout()->text(), QStringLiteral("1.00"));
    EXPECT_EQ(card.panelTitle(1)->text(), QStringLiteral("OUT 2"));

    struct Case {
        const char* typed;
        qint64 stored;
    };
    // Typed widths are cut to whole pixels and kept within [0, 960]: 12.7 becomes 12, 2000 becomes
    // 960, and -3 becomes 0.
    for (const Case& c : {Case{"12.7", 12}, Case{"2000", 960}, Case{"-3", 0}}) {
        type(*card.field(0, Edge::left), QString::fromLatin1(c.typed));
        EXPECT_EQ(output(0).blendOverlapLeft, c.stored) << c.typed;
    }
    // The field shows the stored 12, not the typed 12.7.
    type(*card.field(0, Edge::left), QStringLiteral("12.7"));
    EXPECT_EQ(card.field(0, Edge::left)->text(), QStringLiteral("12"));
    EXPECT_FALSE(output(0).blendOverlapRight.has_value()) << "one edge stored, the others stay absent";

    // One Right key step on a slider writes a width of 1 to that edge alone.
    card.slider(1, Edge::bottom)->setFocus();
    QTest::keyClick(card.slider(1, Edge::bottom), Qt::Key_Right);
    settleCards();
    EXPECT_EQ(output(1).blendOverlapBottom, 1);
    EXPECT_FALSE(output(1).blendOverlapTop.has_value());

    // Switching blending off stores 0 and hides the settings. Switching it on again brings back
    // 12, in the output and in the field.
    QTest::mouseClick(card.enableSwitch(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(output(0).blendOverlapLeft, 0);
    EXPECT_TRUE(card.settingsBlock()->isHidden());
    QTest::mouseClick(card.enableSwitch(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(output(0).blendOverlapLeft, 12);
    EXPECT_EQ(card.field(0, Edge::left)->text(), QStringLiteral("12"));

    // A write to output 5, which does not exist, and a NaN width both leave the canvas displays
    // unchanged.
    const QList<model::CanvasDisplayConfig> before = routing->canvasDisplays();
    card.writeWidth(5, Edge::left, 40);  // an output that has gone
    card.writeWidth(0, Edge::top, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(routing->canvasDisplays(), before);
}

TEST_F(OutputSettingsCards, CardsRecolourWithTheTheme)
{
    addOutputs(1);
    routing->setEnableEdgeBlending(true);
    auto& blend = show(std::make_unique<EdgeBlendingSettingsCardView>(*routing, appSettings.get()));
    // In the default theme the outline uses grey at 0.3 alpha.
    EXPECT_EQ(blend.outline().alphaF(), withAlpha(system_color::grey(), 0.3).alphaF());
    appSettings->setAppTheme(model::AppTheme::lightMode);
    settleCards();
    // In light mode the outline is an opaque 0.75 grey, and the power readout takes the theme's
    // secondary text colour.
    EXPECT_EQ(blend.outline(), QColor::fromRgbF(0.75F, 0.75F, 0.75F));
    EXPECT_EQ(blend.powerReadout()->palette().color(QPalette::WindowText),
              toQColor(model::secondaryTextColor(model::AppTheme::lightMode, 0)));

    auto& sdi = show(std::make_unique<HardwareColorPipelineCardView>(*routing, appSettings.get(), nullptr));
    EXPECT_EQ(sdi.outline(), QColor::fromRgbF(0.75F, 0.75F, 0.75F));
    EXPECT_EQ(sdi.fill(), toQColor(model::panelColor(model::AppTheme::lightMode, 0)));
    // In dark mode with brightness 0.45, both cards draw a black outline at 0.2 alpha.
    appSettings->setAppTheme(model::AppTheme::darkMode);
    appSettings->setThemeBrightness(0.45);
    settleCards();
    EXPECT_EQ(sdi.outline(), QColor::fromRgbF(0, 0, 0, 0.2F)) << "0.45 is already the bright side";
    EXPECT_EQ(blend.outline(), QColor::fromRgbF(0, 0, 0, 0.2F));
}

// ---- SDI ----

class SdiCard : public OutputSettingsCards {
protected:
    // Builds an SDI manager whose controller runs a mock 720p60 output on the fixture's step
    // scheduler. Its clock is 100 s plus the scheduler's elapsed time, so time moves only when the
    // test advances it.
    std::unique_ptr<output::DeckLinkSDIManager> makeSdi()
    {
        output::DeckLinkSDIManager::Options options;
        options.makeController = [this] {
            output::DeckLinkController::Options controllerOptions;
            controllerOptions.defaults = store.get();
            auto controller = std::make_unique<output::DeckLinkController>(controllerOptions);
            controller->setupMockForTesting(QStringLiteral("720p60"), false);
            return controller;
        };
        options.scheduler = &steps;
        options.errorManager = &errors.manager();
        options.sleepInhibitor = &inhibitor;
        options.clock = [this] { return 100.0 + std::chrono::duration<double>(steps.now()).count(); };
        return std::make_unique<output::DeckLinkSDIManager>(options);
    }
    output::DisplaySleepInhibitor inhibitor{QDBusConnection::sessionBus(),
                                            QStringLiteral("org.tessaro.test.NoScreenSaver")};
};

TEST_F(SdiCard, ModesAreStoredExactlyAndAnUnknownPresetSelectsNothing)
{
    // Built without an SDI manager. The group starts closed, and the mode menu shows only once it
    // is opened.
    auto& card = show(std::make_unique<HardwareColorPipelineCardView>(*routing, appSettings.get(), nullptr));
    EXPECT_FALSE(card.group()->isOpen());
    EXPECT_FALSE(card.modeMenu()->isVisible());
    card.group()->setOpen(true);
    settleCards();
    ASSERT_TRUE(card.modeMenu()->isVisible());
    EXPECT_EQ(card.modeMenu()->currentIndex(), 0);
    // The preset each menu item stores, in menu order.
    const char* stored[] = {"1080p59.94", "1080i59.94", "1080p30", "1080p25", "720p60", "720p59.94", "2160p59.94"};
    for (int i = 0; i < 7; ++i) {
        // Clearing the selection first means Home always changes the index, even for item 0. Then
        // each Down moves one item, and the key-driven selection writes its preset.
        card.modeMenu()->setCurrentIndex(-1);
        QTest::keyClick(card.modeMenu(), Qt::Key_Home);
        for (int step = 0; step < i; ++step)
            QTest::keyClick(card.modeMenu(), Qt::Key_Down);
        EXPECT_EQ(routing->decklinkFormatPreset(), QString::fromLatin1(stored[i]))
            << card.modeMenu()->itemText(i).toStdString();
    }
    // A preset the menu does not list leaves no item selected.
    routing->setDecklinkFormatPreset(QStringLiteral("1080p24"));
    settleCards();
    EXPECT_EQ(card.modeMenu()->currentIndex(), -1);
}

TEST_F(SdiCard, HealthRowFollowsTheCarrierLossAndRecovery)
{
    const auto sdi = makeSdi();
    auto& card = show(std::make_unique<HardwareColorPipelineCardView>(*routing, appSettings.get(), sdi.get()));
    card.group()->setOpen(true);
    settleCards();
    // Before output starts, the status reads OK, the dot is green and the stall count is hidden.
    EXPECT_EQ(card.statusText()->text(), output::DeckLinkSDIManager::kStatusOk);
    EXPECT_TRUE(nearTo(centreColour(*card.healthDot()), system_color::green()));
    EXPECT_FALSE(card.stallsText()->isVisible());

    sdi->startOutput(output::DeckLinkSDIManager::kPlayoutReason);
    // 1.5 s pass after output starts with no frame delivered, so the carrier is lost.
    steps.advance(1500ms);  // no frame delivered: the carrier is lost
    settleCards();
    ASSERT_FALSE(sdi->isCarrierLockActive());
    EXPECT_TRUE(card.statusText()->text().startsWith(QStringLiteral("SDI WARNING: FRAME DELIVERY STALL")))
        << card.statusText()->text().toStdString();
    EXPECT_TRUE(nearTo(centreColour(*card.healthDot()), system_color::red())) << "a lost carrier never reads green";
    EXPECT_EQ(card.statusText()->palette().color(QPalette::WindowText), system_color::red());
    EXPECT_TRUE(card.stallsText()->isVisible());
    // The stall count shows, and the status text turns red.
    EXPECT_EQ(card.stallsText()->text(), QStringLiteral("Stalls: 1"));

    steps.advance(1000ms);  // the third stalled check starts the recovery
    settleCards();
    EXPECT_TRUE(card.recoveringText()->isVisible());

    steps.advance(2000ms);  // the card is reopened; a frame is displayed
    // The completed frame arrives as a posted event, and sendPostedEvents delivers it before the
    // checks.
    sdi->deckLinkController()->simulateFrameCompletion(true, false);
    QCoreApplication::sendPostedEvents();
    settleCards();
    ASSERT_TRUE(sdi->isCarrierLockActive());
    EXPECT_EQ(card.statusText()->text(), output::DeckLinkSDIManager::kStatusAutoRecovered);
    EXPECT_TRUE(nearTo(centreColour(*card.healthDot()), system_color::green()));
    EXPECT_FALSE(card.recoveringText()->isVisible());
    // Recovery does not reset the stall count.
    EXPECT_EQ(card.stallsText()->text(), QStringLiteral("Stalls: 1")) << "the count stays";
    sdi->stopOutput();
}

// ---- test card ----

TEST_F(OutputSettingsCards, TilesSelectAndSwitchOnAndThePillsToggle)
{
    auto& card = show(std::make_unique<TestCardGeneratorCardView>(*state));
    // None of the 24 tiles is highlighted at first, and the banner row is hidden.
    for (int i = 0; i < 24; ++i)
        EXPECT_FALSE(card.isHighlighted(i));
    EXPECT_FALSE(card.bannerRow()->isVisible());

    // Clicking a tile selects its pattern and turns the global overlay on; the tile gets a yellow
    // outline.
    QTest::mouseClick(card.tileForKey(QStringLiteral("Monoscope")), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(state->selectedTestPattern(), QStringLiteral("Monoscope"));
    EXPECT_TRUE(state->globalPatternOverlay());
    EXPECT_EQ(card.tileForKey(QStringLiteral("Monoscope"))->look().outline, system_color::yellow());
    EXPECT_TRUE(card.bannerRow()->isVisible());

    // The active pill toggles only the overlay. The tile loses and then regains its yellow outline
    // while the selection stays.
    QTest::mouseClick(card.activePill(), Qt::LeftButton);
    settleCards();
    EXPECT_FALSE(state->globalPatternOverlay());
    EXPECT_EQ(card.activePill()->look().text, QColor(Qt::white));
    EXPECT_NE(card.tileForKey(QStringLiteral("Monoscope"))->look().outline, system_color::yellow());
    EXPECT_TRUE(card.bannerRow()->isVisible()) << "the banner follows the selection alone";
    QTest::mouseClick(card.activePill(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(card.tileForKey(QStringLiteral("Monoscope"))->look().outline, system_color::yellow());

    // The animate pill turns animation on and shows green text, and the selected pattern does not
    // change.
    QTest::mouseClick(card.animatePill(), Qt::LeftButton);
    settleCards();
    EXPECT_TRUE(state->animateTestPattern());
    EXPECT_EQ(card.animatePill()->look().text, system_color::green());
    EXPECT_EQ(state->selectedTestPattern(), QStringLiteral("Monoscope"));

    // The banner row shows for Monoscope but not for RedField.
    QTest::mouseClick(card.tileForKey(QStringLiteral("RedField")), Qt::LeftButton);
    settleCards();
    EXPECT_FALSE(card.bannerRow()->isVisible());
}

TEST_F(OutputSettingsCards, TheBannerKeepsWhatIsTypedUntilLeft)
{
    // The pattern is selected before the card is built. The window is activated so the banner
    // field can hold keyboard focus.
    state->setSelectedTestPattern(QStringLiteral("Monoscope"));
    auto& card = show(std::make_unique<TestCardGeneratorCardView>(*state));
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    card.bannerField()->setFocus();
    ASSERT_TRUE(card.bannerField()->hasFocus());
    card.bannerField()->selectAll();
    // Clearing the field stores the default banner text in the state. The field stays empty while
    // it has focus.
    QTest::keyClick(card.bannerField(), Qt::Key_Delete);
    settleCards();
    EXPECT_EQ(state->monoscopeCustomText(), QStringLiteral("MONOSCOPE PM5544"));
    EXPECT_TRUE(card.bannerField()->text().isEmpty()) << "the model's replacement waits for focus to leave";
    // Each typed change is stored, and the field keeps what was typed.
    QTest::keyClicks(card.bannerField(), QStringLiteral("GALA"));
    settleCards();
    EXPECT_EQ(state->monoscopeCustomText(), QStringLiteral("GALA"));
    EXPECT_EQ(card.bannerField()->text(), QStringLiteral("GALA"));
}

// ---- tone ----

TEST_F(OutputSettingsCards, AToneTypeChosenWhileMutedSoundsAndLevelsLeaveItMuted)
{
    audio::AudioEngine& engine = hub().audioEngine();
    // The card drives the hub's audio engine, and RecordingTone shows what that engine makes
    // sound.
    auto& card = show(std::make_unique<ToneGeneratorSettingsCardView>(engine));
    ASSERT_FALSE(engine.toneGeneratorActive());
    EXPECT_EQ(card.activeSwitch()->text(), QStringLiteral("Tone Muted"));
    // By default type chip 1 and level chip 0 are selected.
    EXPECT_TRUE(ToneGeneratorSettingsCardView::isSelectedLook(*card.typeChips()[1])) << "1 kHz by default";
    EXPECT_TRUE(ToneGeneratorSettingsCardView::isSelectedLook(*card.levelChips()[0]));

    // Level chip 3 stores -6 dB and channel chip 1 stores Left. Neither unmutes, so nothing
    // sounds.
    QTest::mouseClick(card.levelChips()[3], Qt::LeftButton);
    QTest::mouseClick(card.channelChips()[1], Qt::LeftButton);
    settleCards();
    EXPECT_EQ(engine.selectedToneLevelDB(), -6.0);
    EXPECT_EQ(engine.selectedToneChannel(), QStringLiteral("Left"));
    EXPECT_FALSE(engine.toneGeneratorActive());
    EXPECT_TRUE(tone.soundingType.isEmpty());
    EXPECT_TRUE(ToneGeneratorSettingsCardView::isSelectedLook(*card.levelChips()[3]));

    // Choosing a type while muted starts the tone with the newly chosen type.
    QTest::mouseClick(card.typeChips()[5], Qt::LeftButton);
    settleCards();
    EXPECT_TRUE(engine.toneGeneratorActive());
    EXPECT_EQ(tone.soundingType, QStringLiteral("PinkNoise")) << "the new type sounds, not the old one";
    EXPECT_EQ(card.activeSwitch()->text(), QStringLiteral("Tone Active"));
    EXPECT_TRUE(ToneGeneratorSettingsCardView::isSelectedLook(*card.typeChips()[5]));

    QTest::mouseClick(card.activeSwitch(), Qt::LeftButton);
    settleCards();
    EXPECT_FALSE(engine.toneGeneratorActive());
    // -9 dB matches no level chip, so no level chip is selected.
    engine.setSelectedToneLevelDB(-9);
    settleCards();
    for (CardButton* chip : card.levelChips())
        EXPECT_FALSE(ToneGeneratorSettingsCardView::isSelectedLook(*chip));
}

// ---- in the patch bay ----

TEST_F(OutputSettingsCards, ThePatchBayShowsTheSelectedOutputsCardsAndThePatternGroupBelow)
{
    // Two outputs with output 1 selected, so the fit card, SDI card and blend card show for it.
    addOutputs(2);
    PanelServices services;
    services.hub = &hub();
    services.settings = appSettings.get();
    services.interfaceState = state.get();
    OutputPatchBayViewModel viewModel(*routing, appSettings.get());
    viewModel.setSelectedOutputIndex(1);
    OutputPatchBayView view(services, viewModel, *patcher);
    view.resize(1400, 860);
    view.show();
    settleCards();
    ASSERT_NE(view.fitCard(), nullptr);
    EXPECT_TRUE(view.sdiCard()->isVisible());
    EXPECT_TRUE(view.fitCard()->isVisible());
    EXPECT_TRUE(view.blendCard()->isVisible());
    EXPECT_EQ(view.fitCard()->selectedSliceIndex(), 1);
    EXPECT_FALSE(view.patternGroup()->isOpen());

    viewModel.setSelectedOutputIndex(0);
    settleCards();
    EXPECT_EQ(view.fitCard()->selectedSliceIndex(), 0) << "the card follows the selection";
    // Fill is written only to the newly selected output 0.
    QTest::mouseClick(view.fitCard()->modeButton(Gravity::fill), Qt::LeftButton);
    EXPECT_EQ(output(0).screenFitMode, QStringLiteral("fill"));
    EXPECT_FALSE(output(1).screenFitMode.has_value());

    // With no selection the per-output cards hide and the pattern group shows. Opening the group
    // shows the test card and tone cards.
    viewModel.setSelectedOutputIndex(std::nullopt);
    settleCards();
    EXPECT_FALSE(view.fitCard()->isVisible());
    EXPECT_FALSE(view.sdiCard()->isVisible());
    EXPECT_TRUE(view.patternGroup()->isVisible());
    view.patternGroup()->setOpen(true);
    settleCards();
    EXPECT_TRUE(view.testCardCard()->isVisible());
    EXPECT_TRUE(view.toneCard()->isVisible());
}

// ---- audio routing ----

class AudioSection : public OutputSettingsCards {
protected:
    // Builds the audio section. Its device list is the devices member, and each listing is
    // counted. When confirm is given, it becomes the rebuild question, and the answer is passed
    // back at once.
    DirectAudioRoutingSectionView& section(std::function<bool(QWidget*, qsizetype)> confirm = {})
    {
        DirectAudioRoutingSectionView::Options options;
        options.listDevices = [this] {
            ++listings;
            return devices;
        };
        if (confirm) {
            options.confirmRebuild = [confirm = std::move(confirm)](QWidget* parent, qsizetype count,
                                                                    std::function<void(bool)> answer) {
                answer(confirm(parent, count));
            };
        }
        return show(std::make_unique<DirectAudioRoutingSectionView>(hub().audioEngine(), routing.get(), options));
    }
    static audio::AudioDeviceInfo device(quint32 id, const char* name)
    {
        audio::AudioDeviceInfo info;
        info.id = id;
        info.name = QString::fromLatin1(name);
        return info;
    }

    // Two listed devices with ids 7 and 9.
    std::vector<audio::AudioDeviceInfo> devices{device(7, "Stage Out USB"), device(9, "Dante Virtual Soundcard")};
    int listings = 0;
};

TEST_F(AudioSection, PickerAndBadgesFollowThePreferredDevice)
{
    audio::AudioEngine& engine = hub().audioEngine();
    auto& view = section();
    // The picker holds a leading entry plus one entry per device, which is 3.
    ASSERT_EQ(view.devicePicker()->count(), 3);
    EXPECT_EQ(view.devicePicker()->itemText(1), QStringLiteral("Stage Out USB (USB)"));
    EXPECT_EQ(view.devicePicker()->currentIndex(), 0);
    EXPECT_FALSE(view.lockBadge()->isVisible());
    EXPECT_FALSE(view.danteNote()->isVisible());
    EXPECT_EQ(view.healthBadge()->text(), QStringLiteral("\u25CF AUDIO HEALTHY"));

    struct Case {
        quint32 id;
        int index;
        const char* badge;  // none: no badge
        bool dante;
    };
    // Id 7 selects entry 1 with the lock badge. Id 9 selects entry 2 with the note. Id 42 is not
    // listed, so it selects nothing but still shows the lock badge. Id 0 selects the leading entry
    // with no badge.
    const Case cases[] = {{7, 1, "DIRECT HARDWARE LOCK", false},
                          {9, 2, "DANTE / DVS", true},
                          {42, -1, "DIRECT HARDWARE LOCK", false},
                          {0, 0, nullptr, false}};
    for (const Case& c : cases) {
        engine.setPreferredAudioOutputDeviceID(c.id);
        settleCards();
        EXPECT_EQ(view.devicePicker()->currentIndex(), c.index) << c.id;
        EXPECT_EQ(view.lockBadge()->isVisible(), c.badge != nullptr) << c.id;
        if (c.badge) {
            EXPECT_EQ(view.lockBadge()->text(), QString::fromLatin1(c.badge)) << c.id;
        }
        EXPECT_EQ(view.danteNote()->isVisible(), c.dante) << c.id;
    }
    // A refresh redraws from the list already read; opening the popup reads the list once.
    const int reads = listings;
    engine.setPreferredAudioOutputDeviceID(7);
    view.refresh();
    settleCards();
    EXPECT_EQ(listings, reads) << "a redraw never asks the audio system";
    view.devicePicker()->showPopup();
    EXPECT_EQ(listings, reads + 1) << "opening the picker reads the list";
    view.devicePicker()->hidePopup();
}

TEST_F(AudioSection, RefreshAsksBeforeRebuildingTheOutputsAndRescansAudioEitherWay)
{
    addOutputs(2);
    // Renaming output 0 makes a rebuild visible, because a rebuild replaces the name.
    patcher->setName(0, QStringLiteral("Left Wing"));
    int asked = 0;
    bool accept = false;
    auto& view = section([&](QWidget*, qsizetype count) {
        ++asked;
        EXPECT_EQ(count, 2);
        return accept;
    });
    const int audioReads = engineDevices.reads;
    // Cancelled: the question is asked once with the output count of 2, the name stays, and the
    // engine's devices are still read again.
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(output(0).name, QStringLiteral("Left Wing")) << "a cancelled refresh changes no output";
    EXPECT_GT(engineDevices.reads, audioReads) << "the audio devices are rescanned all the same";

    // Accepted: the outputs are rebuilt and the name is replaced.
    accept = true;
    QTest::mouseClick(view.refreshButton(), Qt::LeftButton);
    settleCards();
    EXPECT_EQ(asked, 2);
    EXPECT_NE(output(0).name, QStringLiteral("Left Wing")) << "accepted, the outputs are rebuilt";
}

TEST_F(AudioSection, ADevicePluggedInIsOfferedWhenTheMonitorTellsOfIt)
{
    // A device source that returns whatever list the test puts in it.
    class Listed final : public platform::AudioDeviceListSource {
    public:
        model::Result<platform::AudioDeviceList> devices() override { return list; }
        platform::AudioDeviceList list;
    };
    Listed system;
    // A 24-hour interval means only pollNow polls during the test.
    platform::AudioDeviceMonitor watcher(system, std::chrono::hours(24));
    DirectAudioRoutingSectionView::Options options;
    options.listDevices = [this] {
        ++listings;
        return std::vector<audio::AudioDeviceInfo>{};
    };
    options.monitor = &watcher;
    auto& view = show(std::make_unique<DirectAudioRoutingSectionView>(hub().audioEngine(), routing.get(), options));
    ASSERT_EQ(view.devicePicker()->count(), 1);
    const int reads = listings;

    platform::AudioDeviceInfo interface;
    interface.id = 31;
    interface.name = QStringLiteral("USB Audio Interface");
    interface.outputChannels = 2;
    system.list = {interface};
    // pollNow reads the new list. QTRY_COMPARE waits until the monitor's report reaches the
    // picker, and the view's own listing is not called again.
    watcher.pollNow();
    QTRY_COMPARE(view.devicePicker()->count(), 2);
    EXPECT_EQ(view.devicePicker()->itemText(1), QStringLiteral("USB Audio Interface (USB)"));
    EXPECT_EQ(listings, reads) << "the monitor's own list is used, not read again";
    cards.clear();  // the section leaves the monitor before the monitor goes
}

TEST_F(AudioSection, TheQuestionDefaultsToCancel)
{
    // The question for 3 outputs. Its default button rejects, and its texts name the count and
    // warn about keystone and undo.
    std::unique_ptr<QMessageBox> box(DirectAudioRoutingSectionView::refreshQuestion(nullptr, 3));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->buttonRole(box->defaultButton()), QMessageBox::RejectRole);
    EXPECT_TRUE(box->text().contains(QStringLiteral("3 outputs")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("keystone")));
    EXPECT_TRUE(box->informativeText().contains(QStringLiteral("cannot be undone")));
}

TEST_F(AudioSection, WithoutOutputsTheRescanAsksNothing)
{
    int asked = 0;
    auto& view = section([&](QWidget*, qsizetype) {
        ++asked;
        return false;
    });
    // With no outputs there is nothing to rebuild, so the question is never asked.
    view.refreshConnected();
    EXPECT_EQ(asked, 0);
}

// ---- NDI ----

class NdiSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    }
    // Builds the fake library rig, with or without its runtime, then a manager on a manual tick
    // source, the rig's scheduler and a temporary store. The section view over it is then shown.
    void make(bool runtimeInstalled)
    {
        rig = std::make_unique<tv::test::NDITestRig>(tv::test::FakeNDIVariant::full, runtimeInstalled);
        devices::NDIOutputManager::Options options;
        options.tickSource = std::make_shared<platform::ManualTickSource>();
        options.frameBus = &bus;
        options.defaults = store.get();
        options.ndiLibrary = rig->provider();
        options.scheduler = &rig->scheduler;
        options.errors = &rig->errors.manager();
        ndi = std::make_unique<devices::NDIOutputManager>(std::move(options));
        view = std::make_unique<NDISettingsSectionView>(*ndi);
        view->show();
        settleCards();
    }
    void TearDown() override
    {
        // The view goes before the manager it refers to.
        view.reset();
        ndi.reset();
    }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    media::FrameBus bus{nullptr};
    std::unique_ptr<tv::test::NDITestRig> rig;
    std::unique_ptr<devices::NDIOutputManager> ndi;
    std::unique_ptr<NDISettingsSectionView> view;
};

TEST_F(NdiSection, RoutedOutputShowsTheRowsAndTheNameIsWrittenWhenItsEditingEnds)
{
    make(true);
    EXPECT_EQ(view->badge()->text(), NDISettingsSectionView::kIdle);
    EXPECT_TRUE(view->hint()->isVisible());
    EXPECT_FALSE(view->settingsRows()->isVisible());
    ndi->setEnabled(true);
    settleCards();
    EXPECT_EQ(view->badge()->text(), NDISettingsSectionView::kStreaming);
    EXPECT_FALSE(view->hint()->isVisible());
    ASSERT_TRUE(view->settingsRows()->isVisible());
    // Counts the senders the fake library has created, read under its mutex.
    const auto sendersMade = [this] {
        const std::lock_guard guard(rig->fake.state().mutex);
        return rig->fake.state().sendersCreated.size();
    };
    const std::size_t before = sendersMade();

    // Each keystroke wrote a name and restarted the sender: receivers saw
    // "S", "St", ... come and go.
    view->nameField()->setFocus();
    view->nameField()->selectAll();
    QSignalSpy names(ndi.get(), &devices::NDIOutputManager::ndiNameChanged);
    // Typing alone emits no name change and creates no sender, and the field keeps the typed text.
    QTest::keyClicks(view->nameField(), QStringLiteral("Stage"));
    settleCards();
    EXPECT_EQ(names.count(), 0) << "written before the editing ended";
    EXPECT_EQ(sendersMade(), before);
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Stage")) << "a refresh took the typed text away";
    // Return commits the name once and creates one new sender under it.
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    settleCards();
    EXPECT_EQ(names.count(), 1);
    EXPECT_EQ(ndi->ndiName(), QStringLiteral("Stage"));
    ASSERT_EQ(sendersMade(), before + 1);
    {
        const std::lock_guard guard(rig->fake.state().mutex);
        EXPECT_EQ(rig->fake.state().sendersCreated.back().name, "Stage");
    }
    // Return again without a change restarts nothing; a cleared name is stored like any other.
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    // The same name again emits nothing.
    EXPECT_EQ(names.count(), 1);
    view->nameField()->selectAll();
    QTest::keyClick(view->nameField(), Qt::Key_Delete);
    QTest::keyClick(view->nameField(), Qt::Key_Return);
    EXPECT_EQ(ndi->ndiName(), QString());

    struct Case {
        int item;
        const char* stored;
    };
    // Item 3 stores 1280x720, item 8 stores Custom and item 0 stores "Same as HDMI Output".
    // activated is emitted by hand because setCurrentIndex does not emit it.
    for (const Case& c : {Case{3, "1280x720"}, Case{8, "Custom"}, Case{0, "Same as HDMI Output"}}) {
        view->resolutionMenu()->setCurrentIndex(c.item);
        Q_EMIT view->resolutionMenu()->activated(c.item);
        EXPECT_EQ(ndi->ndiResolutionPreset(), QString::fromLatin1(c.stored)) << c.item;
    }
    // A preset the menu does not list leaves no item selected.
    ndi->setNdiResolutionPreset(QStringLiteral("640x480"));
    settleCards();
    EXPECT_EQ(view->resolutionMenu()->currentIndex(), -1);

    ndi->setEnabled(false);
    settleCards();
    EXPECT_EQ(view->badge()->text(), NDISettingsSectionView::kIdle);
    EXPECT_FALSE(view->settingsRows()->isVisible());
}

TEST_F(NdiSection, CustomResolutionOffersWidthAndHeightThatTheNextLayoutSends)
{
    // "Custom NDI Resolution..." had no fields: Custom was always 1920 x 1080.
    make(true);
    ndi->setEnabled(true);
    settleCards();
    EXPECT_FALSE(view->customSizeRow()->isVisible());
    // Choosing Custom shows the size row with the stored 1920 x 1080.
    view->resolutionMenu()->setCurrentIndex(8);
    Q_EMIT view->resolutionMenu()->activated(8);
    settleCards();
    ASSERT_TRUE(view->customSizeRow()->isVisible());
    EXPECT_EQ(view->customWidthField()->text(), QStringLiteral("1920"));
    EXPECT_EQ(view->customHeightField()->text(), QStringLiteral("1080"));

    // Typed values are stored as given, while the size sent may differ and is then noted. For
    // example, 333 x 201 is stored but 332 x 240 is sent. "wide" stores nothing, so the width
    // stays 333; "+800" is read as 800.
    const struct {
        const char* width;
        const char* height;
        int storedWidth, storedHeight;  // what the manager keeps
        int sentWidth, sentHeight;      // what the next layout asks of the NDI output
        bool noted;                     // the row says the sent size differs
    } cases[] = {
        {"1280", "720", 1280, 720, 1280, 720, false},
        {"333", "201", 333, 201, 332, 240, true},
        {"wide", "720", 333, 720, 332, 720, true},  // no number: the stored side shows again
        {"+800", "600", 800, 600, 800, 600, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        for (QLineEdit* field : {view->customWidthField(), view->customHeightField()}) {
            field->setFocus();
            field->selectAll();
            QTest::keyClicks(field, QString::fromLatin1(field == view->customWidthField() ? c.width : c.height));
            QTest::keyClick(field, Qt::Key_Return);
        }
        // Dropping focus lets both fields take the stored values back.
        view->customWidthField()->clearFocus();
        view->customHeightField()->clearFocus();
        settleCards();
        EXPECT_EQ(ndi->customNDIWidth(), c.storedWidth);
        EXPECT_EQ(ndi->customNDIHeight(), c.storedHeight);
        EXPECT_EQ(store->integerValue(QString::fromLatin1(devices::NDIOutputManager::kCustomWidthKey)), c.storedWidth);
        EXPECT_EQ(view->customWidthField()->text(), QString::number(c.storedWidth));
        // Computes the size for the next layout. With Custom, the sent size comes from the custom
        // sides, not from the 3840 x 2160 passed in.
        ndi->resolutionForPreset(3840, 2160);
        EXPECT_EQ(ndi->targetCanvasWidth(), c.sentWidth);
        EXPECT_EQ(ndi->targetCanvasHeight(), c.sentHeight);
        EXPECT_EQ(view->customSizeNote()->isVisible(), c.noted);
        if (c.noted) {
            EXPECT_TRUE(view->customSizeNote()->text().contains(
                QStringLiteral("%1 \u00D7 %2").arg(c.sentWidth).arg(c.sentHeight)))
                << view->customSizeNote()->text().toStdString();
        }
    }
    // A value above the int range and one with a leading space read as no number, while a minus
    // sign is accepted.
    EXPECT_EQ(readCustomNDISide(u"2147483648"), std::nullopt);
    EXPECT_EQ(readCustomNDISide(u" 640"), std::nullopt);
    EXPECT_EQ(readCustomNDISide(u"-4"), -4);
}

TEST_F(NdiSection, ALostSenderReadsRecovering)
{
    // Without the runtime the sender fails, and after 2 s of scheduler time the manager is in
    // failover and the badge reads Recovering.
    make(false);
    ndi->setEnabled(true);
    rig->scheduler.advance(std::chrono::seconds(2));
    settleCards();
    ASSERT_TRUE(ndi->ndiFailoverActive());
    EXPECT_EQ(view->badge()->text(), NDISettingsSectionView::kRecovering);
}

}  // namespace
}  // namespace tv::ui::settings_cards
