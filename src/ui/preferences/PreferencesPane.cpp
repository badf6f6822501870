/*
 * Builds the shared pieces of the preferences panes: a fixed font family at pixel sizes, labels
 * coloured by the palette role they use, a section header with a blue symbol, a one-pixel divider,
 * and a rounded card painted in the view model's panel colour. The pane and the card both listen
 * to the view model's changed signal. The pane re-reads its controls through the virtual refresh;
 * the card only repaints.
 */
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
    // Connected with this as context, so the connection ends with the pane. The signal only
    // arrives after construction, so the subclass's refresh override is the one that runs.
    connect(&model_, &PreferencesViewModel::changed, this, [this] { refresh(); });
}

QLabel* PreferencesPane::addLabel(const QString& text, TextTone tone, int pixelSize, QFont::Weight weight,
                                  QWidget* parent)
{
    auto* label = new QLabel(text, parent ? parent : this);
    label->setFont(preferencesFont(pixelSize, weight));
    // The window's palette carries both text colours (the secondary one as
    // the placeholder role), so a change of theme recolours every label in
    // one palette change instead of one per label.
    if (tone == TextTone::secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QWidget* PreferencesPane::sectionHeader(Symbol symbol, const QString& title)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // Rendered once, at the widget's device pixel ratio, so the small symbol stays sharp on
    // high-density screens.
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
    // Without auto-fill a plain QWidget paints no background, so the role set below would never
    // show.
    line->setAutoFillBackground(true);
    // The window's palette holds the divider colour as its mid role.
    line->setBackgroundRole(QPalette::Mid);
    return line;
}

SettingsCard::SettingsCard(PreferencesViewModel& model, int spacing, QWidget* parent)
    : QWidget(parent), model_(model), column_(new QVBoxLayout(this))
{
    column_->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    column_->setSpacing(spacing);
    // The card keeps no colour of its own; repainting on each change lets paintEvent pick up the
    // current panel colour. qOverload selects the no-argument update from its overloads.
    connect(&model_, &PreferencesViewModel::changed, this, qOverload<>(&QWidget::update));
}

void SettingsCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    // Only the rounded background is drawn here; child widgets paint over it.
    painter.fillPath(path, model_.panelColor());
}

}  // namespace tv::ui
