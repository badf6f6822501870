#pragma once
// The pieces every output settings card is built from: the painted card
// box (themed or the fixed dark generator look), the header row of a
// symbol and a title, the painted pill/chip/tile button and a coalescing
// refresh. Colours are worked out by the caller at each refresh from the
// theme (PatchBayColors); nothing here caches a theme. Main thread only.

#include "ui/common/Restyle.h"
#include "ui/common/SymbolIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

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

// Runs `refresh` once on the next turn of the main loop however many
// changes asked for it: a card redraws once per batch of model changes.
// While the owner is hidden nothing runs; the next show refreshes once.
class RefreshGate final {
public:
    RefreshGate(QWidget* owner, std::function<void()> refresh);
    void request();
    // The owner was shown: catches up on what changed while hidden.
    void shown();
    [[nodiscard]] bool isPending() const { return pending_; }
    [[nodiscard]] int refreshes() const { return refreshes_; }

private:
    void run();

    QWidget* owner_;
    std::function<void()> refresh_;
    bool pending_ = false;
    bool stale_ = false;
    int refreshes_ = 0;
};

// The labels' colour (WindowText only) of a box: its labels that set none
// of their own take it; its text fields keep theirs.
void setBoxLabelColor(QWidget* box, const QColor& color);

}  // namespace tv::ui
