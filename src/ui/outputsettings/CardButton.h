#pragma once
// CardButton: the painted button of the settings cards. Main thread only.

#include "ui/common/SymbolIcon.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace tv::ui {

// A painted button: an optional symbol beside (or above) a caption, on a
// rounded fill with an optional outline. Pills, chips, tiles and the mode
// buttons are these.
class CardButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor fill;
        QColor text;
        QColor outline;      // invalid: none
        QColor symbolColor;  // invalid: the text colour
        bool bold = false;

        friend bool operator==(const Look&, const Look&) = default;
    };

    CardButton(const QString& caption, std::optional<Symbol> symbol, QWidget* parent = nullptr);

    // Symbol above the caption (tiles) instead of before it.
    void setStacked(bool stacked);
    void setPadding(int horizontal, int vertical);
    void setFontPixels(int pixels);
    void setRadius(double radius) { radius_ = radius; }
    // Repaints only when the look moved.
    void setLook(const Look& look);
    [[nodiscard]] const Look& look() const { return look_; }
    void setCaption(const QString& caption);
    void setSymbol(std::optional<Symbol> symbol);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont captionFont() const;

    std::optional<Symbol> symbol_;
    Look look_;
    bool stacked_ = false;
    int horizontalPadding_ = 10;
    int verticalPadding_ = 4;
    int fontPixels_ = 11;
    double radius_ = 6;
};

}  // namespace tv::ui
