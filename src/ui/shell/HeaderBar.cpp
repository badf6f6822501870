#include "ui/shell/HeaderBar.h"

#include "app/SettingsManager.h"
#include "app/UIStateController.h"
#include "diagnostics/ErrorManager.h"
#include "playout/PlaylistManager.h"
#include "project/ProjectFileManager.h"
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

constexpr int kSliderSteps = 1000;  // the slider's resolution over 0...1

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

void HeaderBar::setStatusBadge(QWidget* badge)
{
    delete statusBadge_;
    statusBadge_ = badge;
    if (!badge)
        return;
    auto* row = static_cast<QHBoxLayout*>(layout());
    row->insertWidget(row->count() - 1, badge);  // before the control group
}

QWidget* HeaderBar::undoHistoryButton() const { return undoHistory_; }

void HeaderBar::toggleVisualMappingMode(app::UIStateController& state)
{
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
    auto* play = new QLabel(QStringLiteral("\u25B6"), this);
    play->setFont(pixelFont(13));
    play->setStyleSheet(QStringLiteral("color: %1;").arg(system_color::red().name()));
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
    auto* menu = new QMenu(themeMenu_);
    for (model::AppTheme theme : model::kAllAppThemes) {
        QAction* item = menu->addAction(model::toString(theme));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, theme] { services_.settings->setAppTheme(theme); });
    }
    themeMenu_->setMenu(menu);
    controls->addWidget(themeMenu_);

    brightness_ = new QWidget(this);
    auto* brightnessRow = new QHBoxLayout(brightness_);
    brightnessRow->setContentsMargins(0, 0, 0, 0);
    brightnessRow->setSpacing(4);
    auto* sun = new QLabel(QStringLiteral("\u2600"), brightness_);
    sun->setFont(pixelFont(10));
    marks_.append(sun);
    brightnessRow->addWidget(sun);
    brightnessSlider_ = new QSlider(Qt::Horizontal, brightness_);
    brightnessSlider_->setRange(0, kSliderSteps);
    brightnessSlider_->setFixedWidth(80);
    brightnessSlider_->setFocusPolicy(Qt::NoFocus);
    brightnessSlider_->setToolTip(QStringLiteral("Adjust theme background brightness"));
    brightnessSlider_->setAccessibleName(QStringLiteral("Theme brightness"));
    connect(brightnessSlider_, &QSlider::valueChanged, this, [this](int value) {
        const double brightness = static_cast<double>(value) / kSliderSteps;
        if (std::abs(brightness - services_.settings->themeBrightness()) > 0.5 / kSliderSteps)
            services_.settings->setThemeBrightness(brightness);
    });
    brightnessRow->addWidget(brightnessSlider_);
    controls->addWidget(brightness_);

    controls->addWidget(new ErrorLogToggleButton(*services_.errors, *services_.settings, this));

    midiMap_ = headerButton(QStringLiteral("\u266B MIDI Map"), QStringLiteral("Toggle visual MIDI shortcut mapping mode"),
                           this);
    midiMap_->setFont(pixelFont(11));
    connect(midiMap_, &QToolButton::clicked, this, [this] { toggleVisualMappingMode(*services_.interfaceState); });
    controls->addWidget(midiMap_);
    undoHistory_ = headerButton(QStringLiteral("\u27F2"), QStringLiteral("View Undo History"), this);
    undoHistory_->setFixedSize(20, 20);
    connect(undoHistory_, &QToolButton::clicked, this, &HeaderBar::undoHistoryRequested);
    controls->addWidget(undoHistory_);
    settingsButton_ = headerButton(QStringLiteral("\u2699"), QStringLiteral("Application settings"), this);
    settingsButton_->setFixedSize(20, 20);
    connect(settingsButton_, &QToolButton::clicked, this, [this] {
        if (services_.openSettings)
            services_.openSettings();
    });
    controls->addWidget(settingsButton_);
    row->addLayout(controls);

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
    project::ProjectFileManager* files = services_.projectFiles ? services_.projectFiles() : nullptr;
    const std::optional<QUrl> url = files ? files->currentProjectURL() : std::nullopt;
    title_->setText(shell_rules::projectTitle(url));
    title_->setStyleSheet(QStringLiteral("color: %1;").arg((url ? primary : secondary).name()));
    compositorBadge_->setVisible(services_.hub->isCompositorMode());

    themeMenu_->setText(QStringLiteral("\u25D0 ") + model::toString(theme));
    themeMenu_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; } QToolButton::menu-indicator { image: none; }")
            .arg(primary.name()));
    const auto items = themeMenu_->menu()->actions();
    for (qsizetype i = 0; i < items.size(); ++i)
        items.at(i)->setChecked(model::kAllAppThemes.at(static_cast<size_t>(i)) == theme);
    brightness_->setVisible(theme != model::AppTheme::lightMode);
    const QSignalBlocker quiet(brightnessSlider_);
    brightnessSlider_->setValue(static_cast<int>(std::lround(brightness * kSliderSteps)));
    for (QLabel* mark : marks_)
        mark->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name()));

    const bool mapping = services_.interfaceState->isVisualMappingMode();
    midiMap_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; padding: 2px 6px; border-radius: 4px; border: none; }")
            .arg(mapping ? QStringLiteral("black") : primary.name(),
                 mapping ? system_color::cyan().name() : QStringLiteral("transparent")));
    for (QToolButton* button : {undoHistory_, settingsButton_})
        button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; font-size: 11px; }").arg(primary.name()));
    update();
}

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), toQColor(model::surfaceColor(services_.settings->appTheme(),
                                                          services_.settings->themeBrightness())));
}

}  // namespace tv::ui
