#pragma once
// GlowingRedDot: the on-air indicator. While active it breathes between a
// full red dot with a faint glow and a dim dot inside a strong glow, 1.2 s
// each way; inactive it settles within 0.4 s to a plain red dot. Main
// thread only.

#include <QWidget>

class QVariantAnimation;

namespace tv::ui {

class GlowingRedDot final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 8;
    static constexpr int kGlowRadius = 4;

    explicit GlowingRedDot(QWidget* parent = nullptr);

    [[nodiscard]] bool isActive() const { return isActive_; }
    void setActive(bool active);
    // 0: at rest (full dot, faint glow); 1: the dim dot in the strong glow.
    [[nodiscard]] double phase() const { return phase_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    bool isActive_ = false;
    double phase_ = 0;
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace tv::ui
