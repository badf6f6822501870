/*
 * Draws a collapsible section: a Header button paints the triangle and title, and a click on it
 * flips the state through setOpen, which redraws the header, shows or hides the content and emits
 * openChanged. The section owns one content widget at a time, placed below the header in a
 * vertical layout with no margins or spacing.
 */
#include "ui/common/DisclosureSection.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

constexpr int kIndicatorSide = 10;
constexpr int kIndicatorGap = 6;
constexpr int kHeaderHeight = 22;

}  // namespace

class DisclosureSection::Header final : public QAbstractButton {
public:
    explicit Header(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
    }
    // Colours used until setColors replaces them.
    QColor titleColor = Qt::white;
    QColor indicatorColor = Qt::yellow;
    bool open = false;

    [[nodiscard]] QSize sizeHint() const override
    {
        // Width is triangle, gap, title and 4 px, so a 60 px title gives 80 by 22.
        return {kIndicatorSide + kIndicatorGap + fontMetrics().horizontalAdvance(text()) + 4, kHeaderHeight};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double mid = height() / 2.0;
        QPainterPath triangle;
        // Open draws a downward triangle across the 10 px indicator; closed draws a right-pointing
        // one centred on the middle.
        if (open) {
            triangle.moveTo(0, mid - 3);
            triangle.lineTo(kIndicatorSide, mid - 3);
            triangle.lineTo(kIndicatorSide / 2.0, mid + 4);
        } else {
            triangle.moveTo(2, mid - 5);
            triangle.lineTo(9, mid);
            triangle.lineTo(2, mid + 5);
        }
        triangle.closeSubpath();
        painter.fillPath(triangle, indicatorColor);
        painter.setPen(titleColor);
        painter.drawText(QRectF(kIndicatorSide + kIndicatorGap, 0, width(), height()), Qt::AlignVCenter, text());
    }
};

DisclosureSection::DisclosureSection(const QString& title, QWidget* parent)
    : QWidget(parent), header_(new Header(title, this)), layout_(new QVBoxLayout(this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    layout_->addWidget(header_);
    connect(header_, &QAbstractButton::clicked, this, [this] { setOpen(!open_); });
}

void DisclosureSection::setContent(QWidget* content)
{
    // The previous content is deleted when replaced or cleared with null, and new content starts
    // visible only if the section is open.
    delete content_;
    content_ = content;
    if (content_) {
        layout_->addWidget(content_);
        content_->setVisible(open_);
    }
}

void DisclosureSection::setOpen(bool open)
{
    // With an unchanged state there is no redraw and no openChanged.
    if (open == open_)
        return;
    open_ = open;
    header_->open = open;
    header_->update();
    if (content_)
        content_->setVisible(open);
    Q_EMIT openChanged(open);
}

void DisclosureSection::setColors(const QColor& title, const QColor& indicator)
{
    header_->titleColor = title;
    header_->indicatorColor = indicator;
    header_->update();
}

QAbstractButton* DisclosureSection::header() const
{
    return header_;
}

}  // namespace tv::ui
