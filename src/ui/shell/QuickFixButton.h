#pragma once
// The quick-fix button of the error banner and of the log drawer's rows:
// the entry's action title in bold followed by the "go" arrow, both in the
// label's size, on a tinted rounded rectangle with an outline. It paints
// itself (a caption with "&" in it is shown as written) and never takes
// the keyboard focus: Return and Space are show keys. Main thread only.

#include <QAbstractButton>

namespace tv::ui {

class QuickFixButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        int labelSize = 10;  // pixels, of the title and the arrow
        int horizontalPadding = 8;
        int verticalPadding = 4;
        double radius = 4;
        QColor fill;
        QColor outline;
        QColor ink;  // the title and the arrow

        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit QuickFixButton(QWidget* parent = nullptr);

    void setLook(const Look& look);
    [[nodiscard]] const Look& look() const { return look_; }
    // The action title; also the button's accessible name.
    void setCaption(const QString& caption);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont captionFont() const;

    Look look_;
};

}  // namespace tv::ui
