#pragma once
// ProjectOutputView: the live master canvas as the program monitor shows
// it: the picture turned by the routing's output rotation, the calibration
// grid and the resolution HUD above it (turned with it) when switched on,
// and, while the pointer is over it, the pin that keeps the output windows
// above other windows (never turned). Main thread only.

#include "ui/PanelServices.h"

#include <QWidget>

class QAbstractButton;

namespace tv::ui {

class MonitorPictureSurface;

class ProjectOutputView final : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* kHideHudTooltip = "Hide HUD (can be re-enabled in Output Settings)";

    explicit ProjectOutputView(const PanelServices& services, QWidget* parent = nullptr);

    [[nodiscard]] MonitorPictureSurface* picture() const { return picture_; }
    [[nodiscard]] QAbstractButton* pinButton() const;
    [[nodiscard]] double rotation() const { return rotation_; }
    // Where the HUD's close button is, in this widget's coordinates (its
    // centre, turned with the HUD); none while the HUD is off.
    [[nodiscard]] std::optional<QPointF> hudCloseCentre() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    class Overlay;
    class PinButton;

    void refresh();

    PanelServices services_;
    MonitorPictureSurface* picture_ = nullptr;
    Overlay* overlay_ = nullptr;
    PinButton* pin_ = nullptr;
    double rotation_ = 0;
};

}  // namespace tv::ui
