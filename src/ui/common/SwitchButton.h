#pragma once
// SwitchButton: a painted on/off switch with its label to the right: a
// rounded track filled with the tint while on, a white knob that sits on
// the right while on. Checkable; clicking anywhere on it toggles. Main
// thread only.

#include <QAbstractButton>
#include <QColor>

namespace tv::ui {

class SwitchButton final : public QAbstractButton {
    Q_OBJECT

public:
    explicit SwitchButton(const QString& label, QWidget* parent = nullptr);

    void setTint(const QColor& tint);
    void setLabelColor(const QColor& color);
    // The small control size: a 26 x 15 track.
    void setSmall(bool small);

    [[nodiscard]] QSize sizeHint() const override;
    // Where the track is drawn, for probes and hit tests.
    [[nodiscard]] QRectF trackRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor tint_;
    QColor labelColor_;
    bool small_ = false;
};

}  // namespace tv::ui
