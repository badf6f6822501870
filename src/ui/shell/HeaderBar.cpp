/*
 * Builds the strip across the top of the main window and keeps it current. The constructor lays
 * out a single row: a play mark, the project title and the compositor badge, a stretch, then a
 * nested layout of controls. Every control's colours, icons and checked states are set only in
 * refresh. The constructor calls refresh once, and it runs again on a playlist change, a theme or
 * brightness change and any change of the interface state. Controls act through the services: the
 * theme menu and slider write settings, MIDI Map flips the mapping mode, and the undo history
 * button re-emits a signal.
 */
#include "ui/shell/HeaderBar.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorManager.h"
#include "playout/PlaylistManager.h"
#include "project/ProjectFileManager.h"
#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/shell/ErrorLogToggleButton.h"
#include "ui/shell/ShellRules.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QToolButton>

namespace tv::ui {

namespace {

// The slider's integers 0 to 1000 map to brightness 0.0 to 1.0, so one step is 0.001.
constexpr int kSliderSteps = 1000;  // the slider's resolution over 0...1
constexpr int kSymbolSize = 12;     // pixels, the header's symbols

QToolButton* headerButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);  // Return and Space are show keys
    return button;
}

QFont pixelFont(int size, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

}  // namespace

// Deleting the previous badge also drops it from the row. A null badge leaves the row without one.
void HeaderBar::setStatusBadge(QWidget* badge)
{
    delete statusBadge_;
    statusBadge_ = badge;
    if (!badge)
        return;
    auto* row = static_cast<QHBoxLayout*>(layout());
    // The controls layout is the row's last item, so count() − 1 places the badge after the
    // stretch and directly left of the controls.
    row->insertWidget(row->count() - 1, badge);  // before the control group
}

QWidget* HeaderBar::undoHistoryButton() const { return undoHistory_; }

void HeaderBar::toggleVisualMappingMode(app::UIStateController& state)
{
    // The mode is read again after being set, so the pending action and target are cleared only
    // when the toggle turned the mode off.
    state.setIsVisualMappingMode(!state.isVisualMappingMode());
    if (!state.isVisualMappingMode()) {
        state.setActiveMappingAction(std::nullopt);
        state.setActiveMappingTargetID(std::nullopt);
    }
}

HeaderBar::HeaderBar(const PanelServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(6);
    auto* play = new QLabel(this);
    // The pixmap is drawn at the widget's device pixel ratio so the mark stays sharp on
    // high-density screens.
    play->setPixmap(SymbolIcon(Symbol::play).pixmap(system_color::red(), 13, devicePixelRatioF()));
    row->addWidget(play);
    title_ = new QLabel(this);
    title_->setFont(pixelFont(11, QFont::Bold));
    row->addWidget(title_);
    compositorBadge_ = new QLabel(QStringLiteral("STAGE COMPOSITOR"), this);
    QFont badgeFont(QStringLiteral("DejaVu Sans Mono"));
    badgeFont.setPixelSize(9);
    badgeFont.setWeight(QFont::Black);
    compositorBadge_->setFont(badgeFont);
    compositorBadge_->setStyleSheet(QStringLiteral("color: %1; background: %2; padding: 2px 5px; border-radius: 3px;")
                                        .arg(system_color::cyan().name(),
                                             withAlpha(system_color::cyan(), 0.18).name(QColor::HexArgb)));
    row->addWidget(compositorBadge_);
    row->addStretch(1);

    auto* controls = new QHBoxLayout;
    controls->setSpacing(12);
    themeMenu_ = headerButton(QString(), QStringLiteral("Select application color style theme"), this);
    themeMenu_->setPopupMode(QToolButton::InstantPopup);
    themeMenu_->setFont(pixelFont(9));
    themeMenu_->setFixedHeight(20);
    themeMenu_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    themeMenu_->setIconSize(QSize(10, 10));
    auto* menu = new QMenu(themeMenu_);
    // Actions are added in kAllAppThemes order; refresh pairs them back to themes by index and
    // depends on that order.
    for (model::AppTheme theme : model::kAllAppThemes) {
        QAction* item = menu->addAction(model::toString(theme));
        item->setCheckable(true);
        // Choosing a theme only writes the setting; the checkmarks and the button's text follow
        // when appThemeChanged calls refresh.
        connect(item, &QAction::triggered, this, [this, theme] { services_.settings->setAppTheme(theme); });
    }
    themeMenu_->setMenu(menu);
    controls->addWidget(themeMenu_);

    brightness_ = new QWidget(this);
    auto* brightnessRow = new QHBoxLayout(brightness_);
    brightnessRow->setContentsMargins(0, 0, 0, 0);
    brightnessRow->setSpacing(4);
    brightnessMark_ = new QLabel(brightness_);
    brightnessRow->addWidget(brightnessMark_);
    brightnessSlider_ = new QSlider(Qt::Horizontal, brightness_);
    brightnessSlider_->setRange(0, kSliderSteps);
    brightnessSlider_->setFixedWidth(80);
    brightnessSlider_->setFocusPolicy(Qt::NoFocus);
    brightnessSlider_->setToolTip(QStringLiteral("Adjust theme background brightness"));
    brightnessSlider_->setAccessibleName(QStringLiteral("Theme brightness"));
    connect(brightnessSlider_, &QSlider::valueChanged, this, [this](int value) {
        const double brightness = static_cast<double>(value) / kSliderSteps;
        // Writes only when the value differs by more than half a step. For example, a stored
        // 0.4996 is shown as 500, and a valueChanged for 500 gives 0.5, a difference of 0.0004
        // that is under 0.0005, so the stored value is not overwritten by its own rounding.
        if (std::abs(brightness - services_.settings->themeBrightness()) > 0.5 / kSliderSteps)
            services_.settings->setThemeBrightness(brightness);
    });
    brightnessRow->addWidget(brightnessSlider_);
    controls->addWidget(brightness_);

    // The button is owned by this widget and needs no field; it draws and refreshes itself from
    // the error manager and settings.
    controls->addWidget(new ErrorLogToggleButton(*services_.errors, *services_.settings, this));

    midiMap_ = headerButton(QStringLiteral("MIDI Map"), QStringLiteral("Toggle visual MIDI shortcut mapping mode"),
                           this);
    midiMap_->setFont(pixelFont(11));
    midiMap_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    midiMap_->setIconSize(QSize(kSymbolSize, kSymbolSize));
    connect(midiMap_, &QToolButton::clicked, this, [this] { toggleVisualMappingMode(*services_.interfaceState); });
    controls->addWidget(midiMap_);
    undoHistory_ = headerButton(QString(), QStringLiteral("View Undo History"), this);
    undoHistory_->setFixedSize(20, 20);
    connect(undoHistory_, &QToolButton::clicked, this, &HeaderBar::undoHistoryRequested);
    controls->addWidget(undoHistory_);
    settingsButton_ = headerButton(QString(), QStringLiteral("Application settings"), this);
    settingsButton_->setFixedSize(20, 20);
    connect(settingsButton_, &QToolButton::clicked, this, [this] {
        // openSettings is a callback that may be empty, in which case the button does nothing.
        if (services_.openSettings)
            services_.openSettings();
    });
    controls->addWidget(settingsButton_);
    row->addLayout(controls);

    // Queued, so refresh runs on a later event-loop turn, after the emitter has returned, and
    // reads the playlist's state as changed rather than as it stood when objectWillChange fired.
    connect(services_.hub, &playout::PlaylistManager::objectWillChange, this, &HeaderBar::refresh,
            Qt::QueuedConnection);
    connect(services_.settings, &app::SettingsManager::appThemeChanged, this, &HeaderBar::refresh);
    connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, &HeaderBar::refresh);
    connect(services_.interfaceState, &app::UIStateController::changed, this, &HeaderBar::refresh);
    refresh();
}

void HeaderBar::refresh()
{
    const model::AppTheme theme = services_.settings->appTheme();
    const double brightness = services_.settings->themeBrightness();
    const QColor primary = primaryTextColor(theme, brightness);
    const QColor secondary = toQColor(model::secondaryTextColor(theme, brightness));
    // projectFiles is a callable that may be empty or return null; either way the title is built
    // from no URL.
    project::ProjectFileManager* files = services_.projectFiles ? services_.projectFiles() : nullptr;
    const std::optional<QUrl> url = files ? files->currentProjectURL() : std::nullopt;
    title_->setText(shell_rules::projectTitle(url));
    // An untitled project shows in the secondary colour, an open project file in the primary one.
    restyle(title_, QStringLiteral("color: %1;").arg((url ? primary : secondary).name()));
    compositorBadge_->setVisible(services_.hub->isCompositorMode());

    themeMenu_->setText(model::toString(theme));
    themeMenu_->setIcon(SymbolIcon(Symbol::theme).icon(primary, 10));
    restyle(themeMenu_, 
        QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
            .arg(primary.name()));
    const auto items = themeMenu_->menu()->actions();
    // Index i of the menu matches index i of kAllAppThemes, so exactly the current theme's item is
    // checked.
    for (qsizetype i = 0; i < items.size(); ++i)
        items.at(i)->setChecked(model::kAllAppThemes.at(static_cast<size_t>(i)) == theme);
    // The brightness control is hidden in light mode; the slider is still kept in step below.
    brightness_->setVisible(theme != model::AppTheme::lightMode);
    // Blocks valueChanged while the slider is set from the setting, so this update does not write
    // the setting back.
    const QSignalBlocker quiet(brightnessSlider_);
    // lround maps the setting to the nearest step, for example 0.4996 × 1000 = 499.6, which
    // becomes 500.
    brightnessSlider_->setValue(static_cast<int>(std::lround(brightness * kSliderSteps)));
    brightnessMark_->setPixmap(SymbolIcon(Symbol::brightness).pixmap(secondary, 11, devicePixelRatioF()));

    // In mapping mode the MIDI Map button is drawn black on cyan; otherwise it uses the theme's
    // primary text on a transparent background.
    const bool mapping = services_.interfaceState->isVisualMappingMode();
    restyle(midiMap_, 
        QStringLiteral("QToolButton { color: %1; background: %2; padding: 2px 6px; border-radius: 4px; border: none; }")
            .arg(mapping ? QStringLiteral("black") : primary.name(),
                 mapping ? system_color::cyan().name() : QStringLiteral("transparent")));
    midiMap_->setIcon(SymbolIcon(Symbol::midiMap).icon(mapping ? QColor(Qt::black) : primary, kSymbolSize));
    // Icons are rebuilt on every refresh because their colour follows the theme and brightness.
    undoHistory_->setIcon(SymbolIcon(Symbol::undoHistory).icon(primary, kSymbolSize));
    settingsButton_->setIcon(SymbolIcon(Symbol::settings).icon(primary, kSymbolSize));
    for (QToolButton* button : {undoHistory_, settingsButton_})
        restyle(button, QStringLiteral("QToolButton { border: none; }"));
    update();
}

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the background is painted here; the child widgets draw over it in the surface colour of
    // the current theme and brightness.
    painter.fillRect(rect(), toQColor(model::surfaceColor(services_.settings->appTheme(),
                                                          services_.settings->themeBrightness())));
}

}  // namespace tv::ui
