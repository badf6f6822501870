#pragma once
// InlineNumericField: the small number box beside a slider. It shows the
// bound value with a fixed number of decimals (POSIX formatting, whatever
// the user's locale) and writes a typed number, clamped into its range, on
// Return or on leaving the box after an edit. Text that is no number (NaN
// included: it would make every later save of the outputs fail) is thrown
// away and the value shown again. Leaving the box without an edit writes
// nothing, so tabbing through the boxes never moves a value to its
// rounded text. The write is queued to the next turn of the main loop.
// Main thread only.

#include <QLineEdit>

#include <functional>
#include <optional>

namespace tv::ui {

// The whole text as a strtod number in the POSIX locale: optional sign,
// decimal or hexadecimal form, exponent, the words for infinity. No blanks,
// no comma, nothing after the number; not-a-number is no number.
[[nodiscard]] std::optional<double> parseInlineNumber(QStringView text);
// "%.<decimals>f" in the POSIX locale.
[[nodiscard]] QString formatInlineNumber(double value, int decimals);

class InlineNumericField final : public QLineEdit {
    Q_OBJECT

public:
    struct Range {
        double lower = 0;
        double upper = 1;
    };

    // `read` gives the bound value, `write` stores a committed one; `width`
    // is the box's fixed width in pixels.
    InlineNumericField(std::function<double()> read, std::function<void(double)> write, Range range, int decimals,
                       int width, QWidget* parent = nullptr);

    // The bound value changed elsewhere: shows it unless the box has focus.
    void refresh();
    // Reads the text, clamps it and queues the write; no number: the text
    // reverts at once.
    void commitText();

    [[nodiscard]] Range range() const { return range_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void syncTextFromValue();

    std::function<double()> read_;
    std::function<void(double)> write_;
    Range range_;
    int decimals_;
    // Typed into since focus came or since the last commit.
    bool edited_ = false;
};

}  // namespace tv::ui
