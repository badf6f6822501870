#pragma once
// The look every output settings card shares: the painted card box
// (themed or the fixed dark generator look) and the header row of a symbol
// and a title. Colours are worked out by the caller at each refresh from
// the theme (PatchBayColors); nothing here caches a theme. Main thread only.

#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace tv::ui {

class RefreshGate;

// The fixed colours of the test card and tone generator cards.
[[nodiscard]] QColor generatorCardFill();
[[nodiscard]] QColor generatorCardOutline();

// A rounded box with a fill and an optional 1-px outline around a
// vertical stack padded by `padding` on every side.
class CardFrame : public QWidget {
    Q_OBJECT

public:
    CardFrame(int padding, int spacing, double radius, QWidget* parent = nullptr);

    [[nodiscard]] QVBoxLayout* stack() const { return stack_; }
    // `outline` invalid: none. Repaints only when a colour moved.
    void setColors(const QColor& fill, const QColor& outline = QColor());
    [[nodiscard]] QColor fill() const { return fill_; }
    [[nodiscard]] QColor outline() const { return outline_; }
    // Runs the gate's refresh when the card is shown after changes it
    // skipped while hidden.
    void setRefreshGate(RefreshGate* gate) { gate_ = gate; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    RefreshGate* gate_ = nullptr;
    QVBoxLayout* stack_;
    double radius_;
    QColor fill_;
    QColor outline_;
};

// The symbol (14 px, bold weight look) in the accent colour, 8 px, then
// the title at 12 px in heavy monospaced type.
class CardHeader final : public QWidget {
    Q_OBJECT

public:
    CardHeader(Symbol symbol, const QString& title, QWidget* parent = nullptr);

    void setColors(const QColor& accent, const QColor& title);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QColor titleColor() const { return titleColor_; }

private:
    QLabel* symbol_;
    QLabel* title_;
    Symbol symbolName_;
    QColor accent_;
    QColor titleColor_;
};

// The labels' colour (WindowText only) of a box: its labels that set none
// of their own take it; its text fields keep theirs.
void setBoxLabelColor(QWidget* box, const QColor& color);

}  // namespace tv::ui
