#include "ui/preferences/PreferencesPane.h"

#include "ui/common/Restyle.h"
#include "ui/common/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tv::ui {

namespace {
constexpr int kCardPadding = 14;
constexpr qreal kCardRadius = 8;
constexpr int kHeaderSymbolSize = 13;
}  // namespace

QFont preferencesFont(int pixelSize, QFont::Weight weight, bool monospaced)
{
    QFont font(monospaced ? QStringLiteral("DejaVu Sans Mono") : QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

PreferencesPane::PreferencesPane(PreferencesViewModel& model, QWidget* parent) : QWidget(parent), model_(model)
{
    connect(&model_, &PreferencesViewModel::changed, this, [this] {
        restyle();
        refresh();
    });
}

QLabel* PreferencesPane::addLabel(const QString& text, TextTone tone, int pixelSize, QFont::Weight weight,
                                  QWidget* parent)
{
    auto* label = new QLabel(text, parent ? parent : this);
    label->setFont(preferencesFont(pixelSize, weight));
    labels_.push_back({label, tone});
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     tone == TextTone::primary ? model_.primaryTextColor() : model_.secondaryTextColor());
    label->setPalette(palette);
    return label;
}

QWidget* PreferencesPane::sectionHeader(Symbol symbol, const QString& title)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setPixmap(SymbolIcon(symbol).pixmap(system_color::blue(), kHeaderSymbolSize, devicePixelRatioF()));
    layout->addWidget(icon);
    layout->addWidget(addLabel(title, TextTone::primary, 13, QFont::Bold, row));
    layout->addStretch(1);
    return row;
}

QWidget* PreferencesPane::divider()
{
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, model_.dividerColor());
    line->setPalette(palette);
    dividers_.push_back(line);
    return line;
}

void PreferencesPane::restyle()
{
    const QColor primary = model_.primaryTextColor();
    const QColor secondary = model_.secondaryTextColor();
    for (const ToneLabel& entry : labels_) {
        if (!entry.label)
            continue;
        const QColor colour = entry.tone == TextTone::primary ? primary : secondary;
        if (entry.label->palette().color(QPalette::WindowText) != colour) {
            QPalette palette = entry.label->palette();
            palette.setColor(QPalette::WindowText, colour);
            entry.label->setPalette(palette);
        }
    }
    const QColor line = model_.dividerColor();
    for (const QPointer<QWidget>& divider : dividers_) {
        if (divider && divider->palette().color(QPalette::Window) != line) {
            QPalette palette = divider->palette();
            palette.setColor(QPalette::Window, line);
            divider->setPalette(palette);
        }
    }
    update();
}

SettingsCard::SettingsCard(PreferencesViewModel& model, int spacing, QWidget* parent)
    : QWidget(parent), model_(model), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column_->setSpacing(spacing);
    connect(&model_, &PreferencesViewModel::changed, this, qOverload<>(&QWidget::update));
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    painter.fillPath(path, model_.panelColor());
}

}  // namespace tv::ui
