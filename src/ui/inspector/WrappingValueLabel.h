#pragma once
// WrappingValueLabel: a value of the inspector's cards that takes its
// whole text on one line where the row leaves room for it, and otherwise
// wraps at its spaces onto as many lines as it needs; a word too long for
// the width alone is cut with an ellipsis, and the whole text is then its
// tooltip. Its height follows the lines its width gives. Main thread only.

#include <QLabel>
#include <QStringList>

class QFontMetrics;

namespace tv::ui::inspector {

// `text` broken at its spaces into lines no wider than `width`, each line
// as full as it can be; a line still wider (one long word) ends in an
// ellipsis. A width of 0 or less keeps the text whole.
[[nodiscard]] QStringList wrappedLines(const QString& text, const QFontMetrics& metrics, int width);

class WrappingValueLabel final : public QLabel {
    Q_OBJECT

public:
    explicit WrappingValueLabel(QWidget* parent = nullptr);

    // The text the label stands for (text() is what it shows of it).
    void setWholeText(const QString& text);
    [[nodiscard]] const QString& wholeText() const { return whole_; }

    // The whole text on one line.
    [[nodiscard]] QSize sizeHint() const override;
    // As narrow as the row needs it, as high as its lines at its width.
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    [[nodiscard]] int linesHeight(qsizetype lines) const;

    QString whole_;
    qsizetype shownLines_ = 1;
};

}  // namespace tv::ui::inspector
