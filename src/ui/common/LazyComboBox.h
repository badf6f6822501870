#pragma once
// LazyComboBox: a pop-up picker whose entries are made only when it opens
// (a 5,000-cue jump list or the system's audio devices are not worth
// building at every redraw). Closed, it holds just the current entry.
// Reports the operator's choice only. Main thread only.

#include <QComboBox>
#include <QVariant>

#include <functional>

namespace tv::ui {

class LazyComboBox final : public QComboBox {
    Q_OBJECT

public:
    // Adds the entries (text and data) to the emptied box.
    using Populate = std::function<void(QComboBox& box)>;

    explicit LazyComboBox(Populate populate, QWidget* parent = nullptr);

    // Shows `text` for `value` while closed; nothing is reported.
    void setCurrent(const QString& text, const QVariant& value);
    // Fills the entries now (also what opening does).
    void populate();
    void showPopup() override;

Q_SIGNALS:
    void chosen(const QVariant& value);

private:
    Populate populate_;
    QString currentText_;
    QVariant currentValue_;
};

}  // namespace tv::ui
