/*
 * Shared machinery for settings tabs: it picks colours for each colour role from the settings
 * manager's theme and brightness, and rebuilds style sheets when either changes. Each theme change
 * bumps a generation counter, drops entries for widgets that have been destroyed, re-runs every
 * stored style-sheet builder, repaints the hand-drawn group boxes and then queues a refresh. The
 * labels, group boxes and dividers built here register with that mechanism, so they follow the
 * theme without any work from the tab. NumberTextField outlines itself in red when the owner's
 * predicate rejects its text.
 */
#include "ui/preferences/SettingsTabKit.h"

#include "app/SettingsManager.h"
#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"

#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace tv::ui {

// The theme is followed only when a settings manager exists; without one, colours stay at the
// dark-mode fallback from color() and applyTheme never runs.
SettingsTab::SettingsTab(const PanelServices& services, QWidget* parent) : QWidget(parent), services_(services)
{
    if (services_.settings) {
        connect(services_.settings, &app::SettingsManager::appThemeChanged, this, [this] { applyTheme(); });
        connect(services_.settings, &app::SettingsManager::themeBrightnessChanged, this, [this] { applyTheme(); });
    }
}

QColor SettingsTab::color(TabColor role) const
{
    // Without a settings manager, the theme and brightness fall back to dark mode and 0.0, so
    // color() still returns usable values.
    const model::AppTheme theme = services_.settings ? services_.settings->appTheme() : model::AppTheme::darkMode;
    const double brightness = services_.settings ? services_.settings->themeBrightness() : 0.0;
    switch (role) {
    case TabColor::primary:
        return primaryTextColor(theme, brightness);
    case TabColor::secondary:
        return toQColor(model::secondaryTextColor(theme, brightness));
    case TabColor::divider:
        return dividerColor(theme, brightness);
    case TabColor::panel:
        return toQColor(model::panelColor(theme, brightness));
    case TabColor::green:
        return system_color::green();
    case TabColor::red:
        return system_color::red();
    case TabColor::blue:
        return system_color::blue();
    case TabColor::orange:
        return QColor(255, 149, 0);
    case TabColor::purple:
        return QColor(175, 82, 222);
    }
    // Reached only when role holds a value outside the enum; the result is then a default, invalid
    // QColor.
    return {};
}

QString SettingsTab::css(const QColor& color)
{
    // Alpha is printed with three decimals, e.g. QColor(255,0,0,128) gives alphaF 0.50196 and so
    // "rgba(255,0,0,0.502)".
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

void SettingsTab::scheduleRefresh()
{
    refreshSoon_.request();
}

void SettingsTab::refreshNow()
{
    refresh();
}

QLabel* SettingsTab::label(const QString& text, TabColor role, int pixelSize, const char* weight, bool monospace)
{
    auto* out = new QLabel(text);
    // Only the colour is recomputed on each theme change; the font part is built once and
    // captured. For example, pixelSize 15 and weight "600" give "font-size: 15px; font-weight:
    // 600; ".
    const QString family = monospace ? QStringLiteral("font-family: 'DejaVu Sans Mono';") : QString();
    const QString fixed = QStringLiteral("font-size: %1px; font-weight: %2; %3").arg(pixelSize).arg(QLatin1String(weight), family);
    themed(out, [this, role, fixed] { return QStringLiteral("color: %1; %2").arg(css(color(role)), fixed); });
    return out;
}

void SettingsTab::themed(QWidget* widget, std::function<QString()> build)
{
    // The style is applied at once, so the widget is correct before any theme change. The QPointer
    // lets applyTheme drop entries whose widget has since been deleted.
    restyle(widget, build());
    themed_.emplace_back(QPointer<QWidget>(widget), std::move(build));
}

void SettingsTab::applyTheme()
{
    ++themeGeneration_;
    // Dead entries are pruned before the loop, so no builder is re-run for a widget that no longer
    // exists.
    std::erase_if(themed_, [](const auto& entry) { return entry.first.isNull(); });
    for (auto& [widget, build] : themed_)
        restyle(widget, build());
    // The group boxes draw themselves with no style sheet, so restyling does not reach them; they
    // are found by the object name group() gives them and repainted explicitly.
    update();
    for (QWidget* box : findChildren<QWidget*>(QStringLiteral("settingsGroup")))
        box->update();
    // A refresh follows because tabs also colour widgets inside refresh(), such as status
    // indicators, and those colours depend on the theme.
    scheduleRefresh();
}

namespace {

// A rounded panel painted by hand: a style sheet here would cascade to every
// control inside and make each one slow to polish.
class SettingsGroupBox final : public QWidget {
public:
    explicit SettingsGroupBox(const SettingsTab& tab) : tab_(tab) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tab_.color(TabColor::divider), 1));
        painter.setBrush(tab_.color(TabColor::panel));
        // The half-pixel inset keeps the 1 px pen inside the widget rectangle, so the edges of the
        // outline are not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    const SettingsTab& tab_;
};

}  // namespace

// The title label sits above the painted box, outside it. The box carries the object name that
// applyTheme searches for, and callers fill the returned column, which has 10 px margins.
QVBoxLayout* SettingsTab::group(QBoxLayout* into, const QString& title, int spacing)
{
    auto* box = new SettingsGroupBox(*this);
    box->setObjectName(QStringLiteral("settingsGroup"));
    auto* outer = new QVBoxLayout;
    outer->setSpacing(4);
    // 11 * 4 / 3 is integer arithmetic and evaluates to a 14 px title.
    outer->addWidget(label(title, TabColor::primary, 11 * 4 / 3, "bold"));
    outer->addWidget(box);
    into->addLayout(outer);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(spacing);
    return column;
}

QWidget* SettingsTab::divider(double opacity)
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    themed(line, [this, opacity] {
        QColor c = color(TabColor::divider);
        // The opacity scales the divider colour's own alpha; for example, alpha 1.0 with opacity
        // 0.5 gives 0.5.
        c.setAlphaF(c.alphaF() * opacity);
        return QStringLiteral("background: %1; border: none;").arg(css(c));
    });
    return line;
}

NumberTextField::NumberTextField(QString expectation, std::function<bool(const QString&)> reads, QWidget* parent)
    : QLineEdit(parent), expectation_(std::move(expectation)), reads_(std::move(reads))
{
    // Any edit clears the attempt flag, so an emptied field loses its outline until markAttempt is
    // called again.
    connect(this, &QLineEdit::textChanged, this, [this] {
        attempted_ = false;
        updateOutline();
    });
}

void NumberTextField::markAttempt()
{
    attempted_ = true;
    updateOutline();
}

bool NumberTextField::reads() const { return reads_(text()); }

void NumberTextField::updateOutline()
{
    // An empty field is not wrong until something tries to use it.
    const bool bad = !reads() && (attempted_ || !text().isEmpty());
    // For example, empty text that has not been attempted is not outlined even though it does not
    // read, whereas non-empty text that does not read is outlined at once.
    restyle(this, bad ? QStringLiteral("QLineEdit { border: 2px solid rgb(255,59,48); border-radius: 3px; }") : QString());
    setToolTip(bad ? expectation_ : QString());
    // The dynamic property exposes the same verdict to code that queries the widget rather than
    // its style.
    setProperty("invalidInput", bad);
}

}  // namespace tv::ui
