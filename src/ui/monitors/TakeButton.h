#pragma once
// TakeButton: the round GO button. An 80 px circle, green with a breathing
// glow while enabled, near black with a dimmed "GO" otherwise. Only the
// circle takes presses; it takes no keyboard focus (Return belongs to the
// keyboard handler). Main thread only.

#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

class QVariantAnimation;

namespace tv::ui {

class TakeButton final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 80;
    static constexpr int kMaxGlow = 18;
    // The glow breathes through this many drawn pictures, each made on first
    // use and blitted after: its gradient, repainted at every frame of the
    // animation, cost the main thread more than any other part of the strip.
    static constexpr int kGlowSteps = 32;

    TakeButton(std::function<void()> action, const QString& helpText, QWidget* parent = nullptr);

    void setTakeEnabled(bool enabled);
    [[nodiscard]] bool isTakeEnabled() const { return isEnabled_; }
    // The circle's rectangle inside the widget.
    [[nodiscard]] QRectF circleRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    [[nodiscard]] bool isOnCircle(const QPointF& point) const;
    void follow();
    void draw(QPainter& painter, bool enabled, double phase) const;

    std::function<void()> action_;
    bool isEnabled_ = false;
    bool pressed_ = false;
    double phase_ = 0;  // 0: glow at rest; 1: full glow
    QVariantAnimation* animation_ = nullptr;
    // The enabled button at each glow step, and the disabled one, at
    // pictureRatio_ device pixels per pixel.
    std::array<QPixmap, kGlowSteps + 1> glowPictures_;
    QPixmap disabledPicture_;
    qreal pictureRatio_ = 0;
};

}  // namespace tv::ui
