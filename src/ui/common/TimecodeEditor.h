#pragma once
// TimecodeEditor: the inspectors' time field: minutes, seconds and tenths
// (hours from one hour on); a double-click opens it for typing, Return or
// leaving it stores a valid time, anything else (garbage, words, a total
// that overflows) puts the stored time back. Main thread only.

#include <QColor>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;

namespace tv::ui {

class TimecodeEditor final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 55;
    static constexpr int kFocusDelayMs = 50;

    TimecodeEditor(double time, const QColor& color, QWidget* parent = nullptr);

    [[nodiscard]] double time() const { return time_; }
    // A change from outside; drops an edit that no longer has the focus.
    void setTime(double seconds);
    [[nodiscard]] bool isEditing() const;
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] QLineEdit* editor() const { return editor_; }
    void beginEditing();

Q_SIGNALS:
    void timeEdited(double seconds);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void commitEdit();
    void showTime();

    double time_;
    QStackedLayout* stack_ = nullptr;
    QLabel* label_ = nullptr;
    QLineEdit* editor_ = nullptr;
    bool committing_ = false;
};

}  // namespace tv::ui
