#pragma once
// TestCardGeneratorCardView: puts a test card on every real output with
// one click: "Animate" and "Test Card Active" pills, 24 tiles (23 patterns
// and the automatic cycle) and, while the monoscope is chosen, its banner
// text. Keeps no state: every control reads and writes the interface
// state. The banner field keeps what is typed while it has focus (a blank
// text is replaced by the standard banner in the model); the model's text
// shows once it is left. Main thread only.

#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/outputsettings/RefreshGate.h"

#include <QList>

class QLabel;
class QLineEdit;

namespace tv::app {
class UIStateController;
}

namespace tv::ui {

struct TestCardTile {
    const char* title;
    Symbol symbol;
    const char* key;
};
// Four rows of six, in reading order.
[[nodiscard]] const std::array<TestCardTile, 24>& testCardTiles();

class TestCardGeneratorCardView final : public CardFrame {
    Q_OBJECT

public:
    explicit TestCardGeneratorCardView(app::UIStateController& interfaceState, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] CardButton* animatePill() const { return animate_; }
    [[nodiscard]] CardButton* activePill() const { return active_; }
    [[nodiscard]] CardButton* tile(int index) const { return tiles_[index]; }
    [[nodiscard]] CardButton* tileForKey(const QString& key) const;
    // A tile shows highlighted: its key selected and the test card on.
    [[nodiscard]] bool isHighlighted(int index) const;
    [[nodiscard]] QWidget* bannerRow() const { return bannerRow_; }
    [[nodiscard]] QLineEdit* bannerField() const { return banner_; }

private:
    app::UIStateController& state_;
    RefreshGate gate_;
    CardHeader* header_ = nullptr;
    CardButton* animate_ = nullptr;
    CardButton* active_ = nullptr;
    QList<CardButton*> tiles_;
    QWidget* bannerRow_ = nullptr;
    QLineEdit* banner_ = nullptr;
};

}  // namespace tv::ui
