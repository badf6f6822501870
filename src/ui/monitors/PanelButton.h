#pragma once
// PanelButton: a small panel button without system chrome: its own fill
// and 1 px border on a rounded rectangle; chosen, white text on blue. It
// takes no keyboard focus (the show keys belong to the keyboard handler).
// Main thread only.

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace tv::ui {

enum class Symbol;

class PanelButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Look {
        QColor text;
        QColor fill;
        QColor border;
        QColor selectedFill;  // invalid: blue
        double radius = 4;
        double fontSize = 9;
        bool bold = true;
        friend bool operator==(const Look&, const Look&) = default;
    };

    PanelButton(const QString& text, const QString& tooltip, QWidget* parent = nullptr);

    void setLook(const Look& look);
    // Drawn before the text in the text's colour; none: the text alone.
    void setSymbol(std::optional<Symbol> symbol);
    [[nodiscard]] std::optional<Symbol> symbol() const { return symbol_; }
    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return selected_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look look_;
    bool selected_ = false;
    std::optional<Symbol> symbol_;
};

}  // namespace tv::ui
