#pragma once
// ScrubbableNumberField: the inspectors' compact number: typed (Return
// commits; so does leaving the field with text typed since the last
// commit) or scrubbed by dragging across it, kept in a closed range, shown
// with at most a given number of fraction digits and an optional unit.
// Text the locale does not read as a finite number puts the stored value
// back at once and changes nothing. New values go out on the next turn of
// the main loop. Main thread only.

#include <QLocale>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace tv::ui {

class ScrubbableNumberField final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        double lower = 0;
        double upper = 1;
        double sensitivity = 1;  // value per pixel dragged
        int decimalPlaces = 2;
        QString suffix;
        int width = 70;
    };
    // Pixels the pointer must move before a press becomes a drag.
    static constexpr int kDragThreshold = 2;

    ScrubbableNumberField(double value, Options options, QWidget* parent = nullptr);

    [[nodiscard]] double value() const { return value_; }
    // A range that follows something else (the canvas): values from now on
    // are kept in it; the shown value stays as it is.
    void setRange(double lower, double upper);
    [[nodiscard]] double lower() const { return options_.lower; }
    [[nodiscard]] double upper() const { return options_.upper; }
    // A change from outside: shown unless the operator has typed since the
    // last commit.
    void setValue(double value);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QLineEdit* editor() const { return editor_; }

Q_SIGNALS:
    // The operator's new value, one turn after the text shows it.
    void valueEdited(double value);
    // Typed text that reads as no finite number, as it was typed; the
    // field shows its value again and nothing is delivered.
    void textRefused(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void commitText();
    void deliver(double value);
    // formatValue with the options' places and the widget's locale, the
    // last text kept: a refresh after each edit step sets every field.
    [[nodiscard]] QString formattedText(double value);

    struct Formatted {
        double value = 0;
        int decimalPlaces = 0;
        QLocale locale;
        QString text;
    };

    double value_;
    Options options_;
    QLineEdit* editor_ = nullptr;
    QLabel* suffix_ = nullptr;
    bool typing_ = false;  // text edited since the last commit
    std::optional<double> dragStartValue_;
    std::optional<QPointF> pressPoint_;  // in this widget's coordinates
    std::optional<Formatted> formatted_;
};

}  // namespace tv::ui
