/*
 * Builds the About pane as one centred column: the application icon, the program name, a
 * selectable version line and the tagline, a divider, a row of four action buttons, a warning
 * label and three fixed notice lines. Each button reaches its service through a pointer captured
 * when the button is made, and the manual and support buttons are disabled when no help manager is
 * present. refresh() works out the update button's enabled state, its tooltip and the warning from
 * the hub and the updater through the preferences rules. The constructor calls it last, once
 * update_ and warning_ exist, and paintEvent fills a rounded panel behind the children.
 */
#include "ui/preferences/AboutPane.h"

#include "app/AppUpdater.h"
#include "app/HelpManager.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/preferences/PreferencesRules.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace prefs_rules = preferences_rules;

namespace {
constexpr int kAboutIconSize = 72;
constexpr int kAboutPadding = 16;
constexpr qreal kAboutCornerRadius = 8;
}  // namespace

AboutPane::AboutPane(PreferencesViewModel& model, QWidget* parent) : PreferencesPane(model, parent)
{
    const PanelServices& services = model.services();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kAboutPadding, kAboutPadding, kAboutPadding, kAboutPadding);
    column->setSpacing(18);
    column->addSpacing(8);

    auto* icon = new QLabel(this);
    const SymbolIcon application(Symbol::application);
    // If the application symbol cannot be loaded, a 64-pixel blue play symbol is shown instead,
    // with no shadow.
    if (application.isValid()) {
        icon->setPixmap(application.pixmap(Qt::black, kAboutIconSize, devicePixelRatioF()));
        auto* shadow = new QGraphicsDropShadowEffect(icon);
        shadow->setColor(QColor(0, 0, 0, 89));
        shadow->setBlurRadius(8);
        shadow->setOffset(0, 2);
        icon->setGraphicsEffect(shadow);
    } else {
        icon->setPixmap(SymbolIcon(Symbol::play).pixmap(system_color::blue(), 64, devicePixelRatioF()));
    }
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* identity = new QVBoxLayout;
    identity->setSpacing(4);
    name_ = addLabel(QStringLiteral("Tessaro Vanta"), TextTone::primary, 22, QFont::Bold);
    // When services.help is null, a default HelpManager supplies the version and build number, so
    // the version line is always filled in; it is only read here, inside the constructor.
    const app::HelpManager fallbackHelp;
    const app::HelpManager& help = services.help ? *services.help : fallbackHelp;
    version_ = addLabel(prefs_rules::versionLine(help.appVersion(), help.buildNumber()), TextTone::secondary, 13);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The tagline label is created inline, and the three labels are centred in this order.
    for (QLabel* label : {name_, version_, addLabel(QString::fromUtf8(kTagline), TextTone::secondary, 11)})
        identity->addWidget(label, 0, Qt::AlignHCenter);
    column->addLayout(identity);
    column->addWidget(divider());

    auto* actions = new QVBoxLayout;
    actions->setSpacing(12);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    QPushButton* manual = button(Symbol::book, QStringLiteral("Open User Manual"));
    manual->setEnabled(services.help != nullptr);
    // The lambda holds the pointer value, not the services object, and it discards
    // openUserManual's result.
    connect(manual, &QPushButton::clicked, this, [help = services.help] {
        if (help)
            (void)help->openUserManual();
    });
    // Whether this button is enabled is left to refresh(), which folds canCheckForUpdates and the
    // show hold together; a null updater counts as unable to check.
    update_ = button(Symbol::sync, QStringLiteral("Check for Updates..."));
    connect(update_, &QPushButton::clicked, this, [updater = services.updater] {
        if (updater)
            updater->checkForUpdates();
    });
    QPushButton* support = button(Symbol::envelope, QStringLiteral("Contact Support"));
    support->setEnabled(services.help != nullptr);
    connect(support, &QPushButton::clicked, this, [help = services.help] {
        if (help)
            help->contactSupport(QString::fromLatin1(app::HelpManager::kSupportSubject));
    });
    acknowledgements_ = button(Symbol::document, QStringLiteral("Acknowledgements"));
    // This only switches the preferences window's selected category, so it needs no service and
    // stays enabled.
    connect(acknowledgements_, &QPushButton::clicked, this,
            [this] { this->model().setSelectedCategory(PreferenceCategory::acknowledgements); });
    for (QPushButton* b : {manual, update_, support, acknowledgements_})
        buttons->addWidget(b);
    buttons->addStretch(1);
    actions->addLayout(buttons);
    // refresh() sets this label's text and visibility; the yellow comes from the palette's
    // WindowText role.
    warning_ = new QLabel(this);
    warning_->setFont(preferencesFont(11));
    QPalette warningPalette = warning_->palette();
    warningPalette.setColor(QPalette::WindowText, system_color::yellow());
    warning_->setPalette(warningPalette);
    actions->addWidget(warning_, 0, Qt::AlignHCenter);
    actions->addWidget(addLabel(QString::fromUtf8(kEngineLine), TextTone::secondary, 11), 0, Qt::AlignHCenter);
    actions->addWidget(addLabel(QString::fromUtf8(kLicenceLine), TextTone::secondary, 11), 0, Qt::AlignHCenter);
    actions->addWidget(addLabel(QString::fromUtf8(kNDITrademark), TextTone::secondary, 11), 0, Qt::AlignHCenter);
    column->addLayout(actions);
    column->addStretch(1);
    refresh();
}

QPushButton* AboutPane::button(Symbol symbol, const QString& title)
{
    // The icon is tinted with the primary text colour read at creation, and the button takes no
    // keyboard focus.
    auto* b = new QPushButton(SymbolIcon(symbol).icon(model().primaryTextColor(), 14), title, this);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(preferencesFont(11));
    b->setStyleSheet(QStringLiteral("QPushButton { padding: 5px 8px; }"));
    return b;
}

void AboutPane::refresh()
{
    const PanelServices& services = model().services();
    // Each hub query is guarded, so with no hub all three flags are false and isUpdateHold gets
    // (false, false).
    const bool showActive = services.hub && services.hub->isShowActive();
    const bool outputsOpen = services.hub && services.hub->isProjectOutputActive();
    const bool locked = services.hub && services.hub->isShowModeLocked();
    const bool hold = prefs_rules::isUpdateHold(showActive, outputsOpen);
    const bool canCheck = services.updater && services.updater->canCheckForUpdates();
    update_->setEnabled(prefs_rules::isUpdateButtonEnabled(canCheck, hold));
    update_->setToolTip(prefs_rules::updateButtonTooltip(hold));
    // An empty optional hides the label and also clears its text.
    const auto warning = prefs_rules::updateWarning(hold, locked);
    warning_->setVisible(warning.has_value());
    warning_->setText(warning.value_or(QString()));
}

void AboutPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The rounded rectangle covers the whole widget in the model's panel colour; the children
    // paint over it.
    path.addRoundedRect(QRectF(rect()), kAboutCornerRadius, kAboutCornerRadius);
    painter.fillPath(path, model().panelColor());
}

}  // namespace tv::ui
