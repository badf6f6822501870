/*
 * Lays out one flat, expanding button per label in a row with no spacing, and emits chosen with a
 * button's index when it is clicked. setCurrent restyles every button through its own style sheet
 * whenever the index or any colour changes.
 */
#include "ui/inspector/SegmentedPicker.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace tv::ui::inspector {

SegmentedPicker::SegmentedPicker(const QStringList& labels, const QColor& accent, QWidget* parent)
    : QWidget(parent), accent_(accent)
{
    setFixedHeight(24);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels.at(i), this);
        button->setFlat(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The index is captured by value, so each button reports its own position.
        connect(button, &QPushButton::clicked, this, [this, i] { Q_EMIT chosen(i); });
        buttons_ << button;
        row->addWidget(button, 1);
    }
}

void SegmentedPicker::setCurrent(int index, const QColor& caption, const QColor& panel, const QColor& divider)
{
    // A call with the same index and colours returns early, so repeated redraws do not reapply the
    // style sheets.
    const QString key = QStringLiteral("%1 %2 %3 %4").arg(index).arg(caption.name(), panel.name(),
                                                             divider.name(QColor::HexArgb));
    if (key == styleKey_)
        return;
    styleKey_ = key;
    current_ = index;
    for (int i = 0; i < buttons_.size(); ++i) {
        const bool lit = i == index;
        const bool first = i == 0;
        const bool last = i + 1 == buttons_.size();
        // Only the first cell draws a left border and only the outer cells get 4-px corners, so
        // neighbouring cells share a single 1-px line; -1 or an out-of-range index lights no cell.
        buttons_.at(i)->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; font-weight: bold; font-size: 9pt;"
                           " border: 1px solid %3; border-left: %4; border-top-left-radius: %5px;"
                           " border-bottom-left-radius: %5px; border-top-right-radius: %6px;"
                           " border-bottom-right-radius: %6px; }"
                           " QPushButton:disabled { color: %7; }")
                .arg((lit ? QColor(Qt::white) : caption).name(), (lit ? accent_ : panel).name(),
                     divider.name(QColor::HexArgb),
                     first ? QStringLiteral("1px solid ") + divider.name(QColor::HexArgb) : QStringLiteral("none"))
                .arg(first ? 4 : 0)
                .arg(last ? 4 : 0)
                .arg((lit ? QColor(Qt::white) : caption).name()));
    }
}

}  // namespace tv::ui::inspector
