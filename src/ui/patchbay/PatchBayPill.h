#pragma once
// A small painted button of the patch bay: a caption (with an optional
// painted glyph before it) on a rounded fill with an optional outline.
// The option buttons, the output windows button and "Reset All Corners"
// are pills. Main thread only.

#include <QAbstractButton>
#include <QColor>

namespace tv::ui {

class PatchBayPill final : public QAbstractButton {
    Q_OBJECT

public:
    enum class Glyph { none, play, stop };

    struct Look {
        QColor fill;
        QColor text;
        QColor outline;  // invalid: none
        double radius = 6;
        Glyph glyph = Glyph::none;

        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit PatchBayPill(const QString& caption, QWidget* parent = nullptr);

    void setLook(const Look& look);
    [[nodiscard]] const Look& look() const { return look_; }
    // Padding around the caption (pixels).
    void setPadding(int horizontal, int vertical);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    int horizontalPadding_ = 12;
    int verticalPadding_ = 7;
};

}  // namespace tv::ui
