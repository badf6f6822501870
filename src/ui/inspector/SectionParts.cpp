/*
 * Builds and restyles the small widgets of the inspector sections. The restyle helpers first
 * compare the wanted colour or text with the current one, so a redraw that changes nothing leaves
 * palettes and labels untouched.
 */
#include "ui/inspector/SectionParts.h"

#include "ui/inspector/InspectorSection.h"
#include "ui/common/ThemeColors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tv::ui::inspector {

InspectorColors inspectorColors(model::AppTheme theme, double brightness)
{
    // All five colours come from the theme and brightness; three are converted with toQColor and
    // two are QColor already.
    return {primaryTextColor(theme, brightness), toQColor(model::secondaryTextColor(theme, brightness)),
            dividerColor(theme, brightness), toQColor(model::panelColor(theme, brightness)),
            toQColor(model::surfaceColor(theme, brightness))};
}

QWidget* makeDivider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 6, 0, 0);
    auto* line = new QWidget(holder);
    // paintDivider finds the line again inside the holder by this object name.
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    // Auto-fill lets the palette's Window colour paint the 1-pt line.
    line->setAutoFillBackground(true);
    layout->addWidget(line);
    return holder;
}

void paintDivider(QWidget* divider, const QColor& color)
{
    // Expects a widget made by makeDivider, whose named child is the line.
    auto* line = divider->findChild<QWidget*>(QStringLiteral("divider"));
    QPalette palette = line->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
}

QWidget* makeSectionHeader(const QString& symbol, const QString& title, const QColor& accent, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* icon = new QLabel(symbol, header);
    setTextColor(icon, accent);
    auto* text = new QLabel(title, header);
    QFont font = text->font();
    font.setPointSizeF(11);
    font.setBold(true);
    text->setFont(font);
    setTextColor(text, accent);
    // The trailing nullptr becomes a stretch, which keeps the icon and the title at the left.
    QBoxLayout* row = makeRow(header, {icon, text, nullptr});
    row->setContentsMargins(0, 0, 0, 0);
    return header;
}

QLabel* makeCaption(const QString& text, QWidget* parent, int pointSize, int weight)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(font);
    return label;
}

QLabel* makeMultiSelectNote(QWidget* parent, const QString& text, const QColor& color)
{
    QLabel* note = makeCaption(text, parent, 9, QFont::Medium);
    setTextColor(note, color);
    return note;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    // Returns early when WindowText and ButtonText already match; Text is set along with them but
    // is not checked.
    if (palette.color(QPalette::WindowText) == color && palette.color(QPalette::ButtonText) == color)
        return;
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void setTextIfChanged(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

QBoxLayout* makeRow(QWidget* parent, std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    for (QWidget* widget : widgets) {
        // A nullptr entry becomes a stretch of factor 1, so {label, nullptr, value} pushes the
        // value to the right edge.
        if (widget)
            row->addWidget(widget, 0, Qt::AlignVCenter);
        else
            row->addStretch(1);
    }
    return row;
}

QFont monospaceFont(int pointSize, int weight)
{
    // Starts from the system's fixed-pitch font, so every character of a readout has the same
    // width.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

}  // namespace tv::ui::inspector
