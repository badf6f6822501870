#pragma once
// SegmentedPicker: the inspector's segmented option row: cells with no
// space between them, 24 pt high, in a rounded outline; the current option
// white on the accent colour, the others in the caption colour on the panel
// colour. Reports the operator's clicks only. Main thread only.

#include <QColor>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace tv::ui::inspector {

class SegmentedPicker final : public QWidget {
    Q_OBJECT

public:
    SegmentedPicker(const QStringList& labels, const QColor& accent, QWidget* parent = nullptr);

    // -1: no option is current.
    void setCurrent(int index, const QColor& caption, const QColor& panel, const QColor& divider);
    [[nodiscard]] int current() const { return current_; }
    [[nodiscard]] QPushButton* option(int index) const { return buttons_.at(index); }
    [[nodiscard]] int count() const { return static_cast<int>(buttons_.size()); }

Q_SIGNALS:
    void chosen(int index);

private:
    QList<QPushButton*> buttons_;
    QColor accent_;
    int current_ = -2;
    QString styleKey_;
};

}  // namespace tv::ui::inspector
