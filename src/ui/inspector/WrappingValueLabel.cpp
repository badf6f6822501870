/*
 * Shows a text that wraps at spaces to the label's width and elides any line still too wide. When
 * the text is cut, the whole text becomes the tooltip. Heights are reported from the line count,
 * so a height-for-width layout can grow the row.
 */
#include "ui/inspector/WrappingValueLabel.h"

#include <QEvent>
#include <QFontMetrics>

#include <algorithm>

namespace tv::ui::inspector {
namespace {

// The narrowest the row may make the label: a short word and its ellipsis.
constexpr int kNarrowestWidth = 40;

}  // namespace

QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width)
{
    // A width of 0 (not yet laid out) or a text that fits returns the text as a single line.
    if (width <= 0 || metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + u' ' + word;
        // A line's first word is always taken, even when it is wider than the width; the loop
        // below elides it.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    lines << line;
    for (QString& shown : lines) {
        if (metrics.horizontalAdvance(shown) > width)
            shown = metrics.elidedText(shown, Qt::ElideRight, width);
    }
    return lines;
}

WrappingValueLabel::WrappingValueLabel(QWidget* parent) : QLabel(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WrappingValueLabel::setWholeText(const QString& text)
{
    if (text == whole_)
        return;
    whole_ = text;
    fit();
    updateGeometry();
}

QSize WrappingValueLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The preferred size is the whole text on one line, one line high.
    return {fontMetrics().horizontalAdvance(whole_) + margins.left() + margins.right(), linesHeight(1)};
}

QSize WrappingValueLabel::minimumSizeHint() const
{
    // The width may shrink to 40, and the height follows the number of lines shown now.
    return {std::min(sizeHint().width(), kNarrowestWidth), linesHeight(shownLines_)};
}

int WrappingValueLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return linesHeight(wrappedLines(whole_, fontMetrics(), width - margins.left() - margins.right()).size());
}

void WrappingValueLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    fit();
}

void WrappingValueLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fit();
        updateGeometry();
    }
}

void WrappingValueLabel::fit()
{
    // Whole until a layout has given the label its width.
    const int width = testAttribute(Qt::WA_Resized) ? contentsRect().width() : 0;
    const QStringList lines = wrappedLines(whole_, fontMetrics(), width);
    const QString shown = lines.join(u'\n');
    if (shown != text())
        setText(shown);
    // Compares with whitespace collapsed, so wrapping alone does not count as a cut; only elision
    // sets the tooltip.
    const bool cut = lines.join(u' ').simplified() != whole_.simplified();
    setToolTip(cut ? whole_ : QString());
    if (lines.size() != shownLines_) {
        shownLines_ = lines.size();
        // The new line count changes the height the row asks for.
        updateGeometry();
    }
}

int WrappingValueLabel::linesHeight(qsizetype lines) const
{
    const QFontMetrics metrics = fontMetrics();
    const QMargins margins = contentsMargins();
    const qsizetype count = std::max<qsizetype>(lines, 1);
    // Zero lines count as one: 3 lines at a height of 16 and a line spacing of 18 give 16 + 36 =
    // 52, plus the margins.
    return static_cast<int>(metrics.height() + (count - 1) * metrics.lineSpacing()) + margins.top() + margins.bottom();
}

}  // namespace tv::ui::inspector
