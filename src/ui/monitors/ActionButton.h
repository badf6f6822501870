#pragma once
// ActionButton: a transport toggle: the caption in its accent colour on a
// clear ground, or white on an accent fill while active; a pulsing one
// breathes (opacity 1 to 0.4, 0.8 s each way) while active. No focus: the
// show keys belong to the keyboard handler. Main thread only.

#include <QAbstractButton>
#include <QColor>

class QVariantAnimation;

namespace tv::ui {

class ActionButton final : public QAbstractButton {
    Q_OBJECT

public:
    ActionButton(const QString& title, const QColor& color, bool isPulsing, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setColor(const QColor& color);
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return isActive_; }
    [[nodiscard]] QColor color() const { return color_; }
    // 1 at rest; down to 0.4 while breathing.
    [[nodiscard]] double labelOpacity() const { return opacity_; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void follow();

    QColor color_;
    bool isPulsing_;
    bool isActive_ = false;
    double opacity_ = 1;
    QVariantAnimation* breathing_ = nullptr;
};

}  // namespace tv::ui
