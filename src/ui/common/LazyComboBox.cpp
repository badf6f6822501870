/*
 * Keeps a closed box at a single item, the current text and value, and builds the real entries
 * only when the popup opens, with signals blocked so no change is reported. The operator's pick is
 * reported through chosen with that item's data.
 */
#include "ui/common/LazyComboBox.h"

#include <QAbstractItemView>
#include <QSignalBlocker>

namespace tv::ui {

LazyComboBox::LazyComboBox(Populate populate, QWidget* parent) : QComboBox(parent), populate_(std::move(populate))
{
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(8);
    connect(this, &QComboBox::activated, this, [this](int index) { Q_EMIT chosen(itemData(index)); });
}

void LazyComboBox::setCurrent(const QString& text, const QVariant& value)
{
    // An open list keeps its entries, and an unchanged single item is not rebuilt.
    if (view()->isVisible() || (count() == 1 && currentText_ == text && currentValue_ == value))
        return;
    currentText_ = text;
    currentValue_ = value;
    const QSignalBlocker blocker(this);
    clear();
    addItem(text, value);
}

void LazyComboBox::populate()
{
    const QSignalBlocker blocker(this);
    clear();
    if (populate_)
        populate_(*this);
    const int index = findData(currentValue_);
    setCurrentIndex(index);
    // A stored value that is no entry: the closed box shows it still.
    if (index < 0 && !currentText_.isEmpty())
        setEditText(currentText_);
    currentText_.clear();
}

void LazyComboBox::showPopup()
{
    populate();
    QComboBox::showPopup();
}

}  // namespace tv::ui
