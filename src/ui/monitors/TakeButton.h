#pragma once
// TakeButton: the round GO button. An 80 px circle, green with a breathing
// glow while enabled, near black with a dimmed "GO" otherwise. Only the
// circle takes presses; it takes no keyboard focus (Return belongs to the
// keyboard handler). Main thread only.

#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace tv::ui {

class TakeButton final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kDiameter = 80;
    static constexpr int kMaxGlow = 18;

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

    std::function<void()> action_;
    bool isEnabled_ = false;
    bool pressed_ = false;
    double phase_ = 0;  // 0: glow at rest; 1: full glow
    QVariantAnimation* animation_ = nullptr;
};

}  // namespace tv::ui
