/*
 * Builds the General pane's three cards (appearance, playout and auto-save, privacy) and keeps
 * their controls in step with the stored values. Each control writes at once. Most go through
 * SettingsManager setters, the preview mute goes through the playback engine, and crash reporting
 * goes through its own preference, whose write result is handed to the preference-write reporter.
 * refresh reads every value back under QSignalBlocker, so a displayed value is never written
 * again. The constructor calls refresh only after all cards exist, because refresh dereferences
 * every control member.
 */
#include "ui/preferences/GeneralPane.h"

#include "app/PreferenceWriteReporter.h"
#include "app/SettingsManager.h"
#include "platform/CrashReportingPreference.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/PrivacyNote.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/PreferencesRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace tv::ui {

namespace prefs_rules = preferences_rules;

namespace {
constexpr int kThemePickerWidth = 160;
constexpr int kBrightnessSliderWidth = 140;
constexpr int kAutoSavePickerWidth = 140;
constexpr int kGeneralLabelSize = 13;  // the subheadline
constexpr int kGeneralCaptionSize = 11;

// Sets box without emitting toggled, so the connected setter is not called with the value just
// read. A box already in that state is left untouched.
void checkQuietly(QCheckBox* box, bool on)
{
    if (box->isChecked() == on)
        return;
    const QSignalBlocker quiet(box);
    box->setChecked(on);
}
}  // namespace

GeneralPane::GeneralPane(PreferencesViewModel& model, QWidget* parent) : PreferencesPane(model, parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(sectionHeader(Symbol::theme, QStringLiteral("Appearance & Display")));
    column->addWidget(makeAppearanceCard());
    column->addWidget(sectionHeader(Symbol::display, QStringLiteral("Playout & Auto-Save")));
    column->addWidget(makePlayoutCard());
    column->addWidget(sectionHeader(Symbol::hand, QStringLiteral("Privacy")));
    column->addWidget(makePrivacyCard());
    refresh();
}

// Toggles are parented to the pane here; adding them to a card's layout later reparents them into
// the card.
QCheckBox* GeneralPane::makeToggle(const char* title)
{
    auto* box = new QCheckBox(QString::fromUtf8(title), this);
    box->setFont(preferencesFont(kGeneralLabelSize, QFont::Bold));
    return box;
}

QWidget* GeneralPane::makeAppearanceCard()
{
    auto* card = new SettingsCard(model(), 12, this);
    auto* themeRow = new QHBoxLayout;
    themeRow->addWidget(
        addLabel(QStringLiteral("App Theme:"), TextTone::primary, kGeneralLabelSize, QFont::Bold, card));
    themeRow->addStretch(1);
    theme_ = new QComboBox(card);
    theme_->setFixedWidth(kThemePickerWidth);
    theme_->setAccessibleName(QStringLiteral("App Theme"));
    // Items follow kAllAppThemes in order, so a combo index is a position in that array, both here
    // and in refresh.
    for (model::AppTheme theme : model::kAllAppThemes)
        theme_->addItem(model::toString(theme));
    // Only the operator's choice emits activated, so refresh's setCurrentIndex never writes the
    // theme back.
    connect(theme_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(model::kAllAppThemes.size()))
            model().services().settings->setAppTheme(model::kAllAppThemes[static_cast<size_t>(index)]);
    });
    themeRow->addWidget(theme_);
    card->column()->addLayout(themeRow);

    // The brightness row is a widget of its own, so refresh can hide and show the whole row as the
    // theme changes.
    brightnessRow_ = new QWidget(card);
    auto* brightnessRow = new QHBoxLayout(brightnessRow_);
    brightnessRow->setContentsMargins(0, 0, 0, 0);
    brightnessRow->addWidget(
        addLabel(QStringLiteral("Theme Brightness:"), TextTone::primary, kGeneralLabelSize, QFont::Bold,
                 brightnessRow_));
    brightnessRow->addStretch(1);
    auto* sliderRow = new QHBoxLayout;
    sliderRow->setSpacing(8);
    auto* dim = new QLabel(brightnessRow_);
    dim->setPixmap(SymbolIcon(Symbol::brightness).pixmap(model().secondaryTextColor(), 10, devicePixelRatioF()));
    brightness_ = new QSlider(Qt::Horizontal, brightnessRow_);
    brightness_->setRange(0, prefs_rules::kBrightnessSteps);
    brightness_->setFixedWidth(kBrightnessSliderWidth);
    brightness_->setAccessibleName(QStringLiteral("Theme Brightness"));
    // Each step stores the fraction step / kBrightnessSteps, so the slider spans 0.0 at step 0 to
    // 1.0 at its last step.
    connect(brightness_, &QSlider::valueChanged, this, [this](int step) {
        model().services().settings->setThemeBrightness(static_cast<double>(step) / prefs_rules::kBrightnessSteps);
    });
    auto* bright = new QLabel(brightnessRow_);
    bright->setPixmap(SymbolIcon(Symbol::brightness).pixmap(model().secondaryTextColor(), 14, devicePixelRatioF()));
    sliderRow->addWidget(dim);
    sliderRow->addWidget(brightness_);
    sliderRow->addWidget(bright);
    brightnessRow->addLayout(sliderRow);
    card->column()->addWidget(brightnessRow_);
    return card;
}

QWidget* GeneralPane::makePlayoutCard()
{
    auto* card = new SettingsCard(model(), 14, this);
    // hub may be null. The mute toggle then stays disabled, its lambda does nothing, and refresh
    // skips it.
    playout::PlaylistManager* hub = model().services().hub;
    app::SettingsManager* settings = model().services().settings;
    alwaysOnTop_ = makeToggle(kAlwaysOnTopTitle);
    connect(alwaysOnTop_, &QCheckBox::toggled, settings, &app::SettingsManager::setIsProjectOutputAlwaysOnTop);
    mutePreview_ = makeToggle(kMutePreviewTitle);
    mutePreview_->setEnabled(hub != nullptr);
    connect(mutePreview_, &QCheckBox::toggled, this, [hub](bool on) {
        if (hub)
            hub->playbackEngine().setIsPreviewMuted(on);
    });
    tenBit_ = makeToggle(kTenBitTitle);
    connect(tenBit_, &QCheckBox::toggled, settings, &app::SettingsManager::setEnable10BitRendering);
    for (QCheckBox* toggle : {alwaysOnTop_, mutePreview_, tenBit_})
        card->column()->addWidget(toggle);
    card->column()->addWidget(divider());

    auto* autoSaveRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        addLabel(QStringLiteral("Auto-Save Interval:"), TextTone::primary, kGeneralLabelSize, QFont::Bold, card));
    texts->addWidget(addLabel(QStringLiteral("Automatically saves active project at specified background interval."),
                              TextTone::secondary, kGeneralCaptionSize, QFont::Normal, card));
    autoSaveRow->addLayout(texts);
    autoSaveRow->addStretch(1);
    autoSave_ = new QComboBox(card);
    autoSave_->setFixedWidth(kAutoSavePickerWidth);
    autoSave_->setAccessibleName(QStringLiteral("Auto-Save Interval"));
    for (const prefs_rules::AutoSaveChoice& choice : prefs_rules::autoSaveChoices())
        autoSave_->addItem(choice.title);
    // Stores the chosen entry's minutes; items follow autoSaveChoices() in order, so the index
    // selects that entry.
    connect(autoSave_, &QComboBox::activated, this, [settings](int index) {
        const auto& choices = prefs_rules::autoSaveChoices();
        if (index >= 0 && index < static_cast<int>(choices.size()))
            settings->setAutoSaveInterval(choices[static_cast<size_t>(index)].minutes);
    });
    autoSaveRow->addWidget(autoSave_);
    card->column()->addLayout(autoSaveRow);
    return card;
}

QWidget* GeneralPane::makePrivacyCard()
{
    auto* card = new SettingsCard(model(), 8, this);
    crashReports_ = makeToggle(kCrashReportTitle);
    // A null preference leaves the toggle disabled and unchecked, and the lambda below returns
    // without writing.
    platform::CrashReportingPreference* preference = model().services().crashReporting;
    crashReports_->setEnabled(preference != nullptr);
    // The toggle's first reading is set before the connection: only the
    // operator's change reaches the preference.
    if (preference)
        crashReports_->setChecked(preference->isEnabled());
    connect(crashReports_, &QCheckBox::toggled, this, [this, preference](bool on) {
        if (!preference)
            return;
        // The result, whether success or failure, goes to the reporter under the preference's
        // defaults key whenever a reporter exists.
        const model::Result<void> written = preference->setEnabled(on);
        if (auto* writes = model().services().preferenceWrites)
            writes->note(QString::fromLatin1(platform::CrashReportingPreference::kDefaultsKey), written);
    });
    card->column()->addWidget(crashReports_);
    QLabel* note = addLabel(QString::fromUtf8(kCrashReportPrivacyNote), TextTone::secondary, kGeneralCaptionSize,
                            QFont::Normal, card);
    note->setWordWrap(true);
    card->column()->addWidget(note);
    return card;
}

// Reads each stored value into its control; every write to a control is guarded by a difference
// check and a signal blocker.
void GeneralPane::refresh()
{
    app::SettingsManager& settings = *model().services().settings;
    const model::AppTheme theme = settings.appTheme();
    // Position of the stored theme in kAllAppThemes, which matches the picker's item order built
    // in makeAppearanceCard.
    const auto themeIndex = static_cast<int>(
        std::find(model::kAllAppThemes.begin(), model::kAllAppThemes.end(), theme) - model::kAllAppThemes.begin());
    if (theme_->currentIndex() != themeIndex) {
        const QSignalBlocker quiet(theme_);
        theme_->setCurrentIndex(themeIndex);
    }
    // Shown only when it is hidden: showing a row never hidden lays its card
    // out at once, before the pane has its size (a layout pass of its own
    // at every first opening).
    const bool brightnessShown = theme != model::AppTheme::lightMode;
    if (!brightnessShown)
        brightnessRow_->hide();
    else if (brightnessRow_->testAttribute(Qt::WA_WState_ExplicitShowHide) && brightnessRow_->isHidden())
        brightnessRow_->show();
    // Converts the stored fraction back to a step: it is multiplied by kBrightnessSteps and
    // rounded, so a fraction between steps shows at its nearest step.
    const int step = static_cast<int>(std::lround(settings.themeBrightness() * prefs_rules::kBrightnessSteps));
    if (!brightness_->isSliderDown() && brightness_->value() != step) {
        // The blocker keeps valueChanged from storing the rounded step over a stored fraction that
        // lies between steps. The isSliderDown check leaves a drag in progress alone.
        const QSignalBlocker quiet(brightness_);
        brightness_->setValue(step);
    }
    checkQuietly(alwaysOnTop_, settings.isProjectOutputAlwaysOnTop());
    // The mute state is read from the playback engine rather than the settings, matching where the
    // toggle writes.
    if (auto* hub = model().services().hub)
        checkQuietly(mutePreview_, hub->playbackEngine().isPreviewMutedFlag());
    checkQuietly(tenBit_, settings.enable10BitRendering());
    // An interval that matches no choice gives -1, leaving the picker with no current item.
    const int autoSaveIndex = prefs_rules::autoSaveChoiceIndex(settings.autoSaveInterval()).value_or(-1);
    if (autoSave_->currentIndex() != autoSaveIndex) {
        const QSignalBlocker quiet(autoSave_);
        autoSave_->setCurrentIndex(autoSaveIndex);
    }
    // Without the preference, the disabled toggle keeps the unchecked state it was given at
    // construction.
    if (auto* preference = model().services().crashReporting)
        checkQuietly(crashReports_, preference->isEnabled());
}

}  // namespace tv::ui
