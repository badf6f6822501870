#pragma once
// ClipCurveLane: one keyframe curve lane under a compositor clip, as a
// painter and a gesture handler that the timeline's track area hosts. It
// owns no widget: the host keeps one lane per unfolded (layer, curve type)
// across repaints, hands it the layer copy and zoom whenever it lays out
// (setLayer, setPixelsPerSecond), paints it with the painter translated to
// the lane's top-left and passes pointer events in lane coordinates. Every
// change of the composition goes through the editing model's named,
// undoable commands; a dot or tangent drag posts one pending change per
// event-loop turn, and its release applies the last one at once.
// Main thread only.
//
// The opacity, volume and animation lanes differ only in their look,
// property and the few rules their classes override.

#include "compositor/StageCompositorViewModel.h"
#include "model/Layer.h"
#include "ui/compositor/timeline/BezierTangentHandleOverlay.h"
#include "ui/compositor/timeline/CurveLaneRules.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QMenu;
class QPainter;
class QWidget;

namespace tv::ui {

// What lies under a lane point, front to back.
enum class CurveLanePart { none, headerBadge, addButton, resetButton, tangentHandle, dot, surface };

struct CurveLaneHit {
    CurveLanePart part = CurveLanePart::none;
    std::optional<QUuid> keyframeID;            // dot
    std::optional<TangentHandleHit> tangent;    // tangent handle
};

// A pointer event in lane coordinates; `globalPosition` places menus.
struct CurveLanePointer {
    QPointF position;
    QPoint globalPosition;
    Qt::MouseButton button = Qt::LeftButton;
};

// The lane's look and texts.
struct CurveLaneStyle {
    QColor laneColor;
    QColor dotColor;
    QColor glowColor;
    QColor background;
    QColor curveStroke;
    double edgeGuideAlpha = 0.15;
    double middleGuideAlpha = 0.08;  // white; the volume lane draws its own unity line
    QString badgeName;
    QString addHelp;
    QString resetText;
    QString resetHelp;
};

class ClipCurveLane {
public:
    virtual ~ClipCurveLane();
    ClipCurveLane(const ClipCurveLane&) = delete;
    ClipCurveLane& operator=(const ClipCurveLane&) = delete;

    [[nodiscard]] const QUuid& layerID() const { return layer_.id; }
    [[nodiscard]] compositor::UnfoldedCurveType curveType() const { return curveType_; }
    [[nodiscard]] const model::Layer& layer() const { return layer_; }

    // The host's copy of the layer and its zoom; a running gesture goes on.
    void setLayer(const model::Layer& layer);
    void setPixelsPerSecond(double pixelsPerSecond);
    void setLaneHeight(double laneHeight);
    // Called when the lane's own view state (the property shown) changed
    // and its rectangle wants repainting.
    void setRepaintRequest(std::function<void()> request) { requestRepaint_ = std::move(request); }

    [[nodiscard]] CurveLaneGeometry geometry() const;
    // W x H in points.
    [[nodiscard]] QSizeF size() const;
    // The property whose keyframes the lane shows now.
    [[nodiscard]] virtual model::KeyframeProperty property() const = 0;

    // Paints the part of the lane inside `exposed` (lane coordinates) with
    // the painter's origin at the lane's top-left.
    void paint(QPainter& painter, const QRectF& exposed) const;

    [[nodiscard]] CurveLaneHit hitTest(QPointF point) const;
    // True when the lane takes the press (and the moves and release after it).
    bool mousePress(const CurveLanePointer& pointer, QWidget* menuParent);
    void mouseMove(const CurveLanePointer& pointer);
    void mouseRelease(const CurveLanePointer& pointer);
    // For Qt's double-click event, which comes instead of the second press
    // (press, release, double-click, release). True when the lane took it: a
    // dot pressed just before toggles its easing.
    bool mouseDoubleClick(const CurveLanePointer& pointer);
    // Abandons a running gesture; a posted change is dropped.
    void cancelGesture();
    [[nodiscard]] bool isDragging() const;
    // A dot's menu (title, easings, smoothing, delete); null elsewhere. The
    // actions reach the model by ids, so the lane may go while it is open.
    [[nodiscard]] std::unique_ptr<QMenu> contextMenu(QPointF point, QWidget* parent) const;
    [[nodiscard]] QString toolTip(QPointF point) const;
    // For the track area's accessible child of the lane: "Opacity curve, 75%".
    [[nodiscard]] QString accessibleName() const;

    // The buttons, as a click on them runs them.
    void addKeyframeAtPlayhead();
    virtual void reset() = 0;

protected:
    ClipCurveLane(compositor::StageCompositorViewModel& viewModel, const model::Layer& layer,
                  compositor::UnfoldedCurveType curveType, double pixelsPerSecond, double laneHeight);

    [[nodiscard]] virtual CurveLaneStyle style() const = 0;
    [[nodiscard]] virtual CurveLaneScale scale() const;
    [[nodiscard]] virtual double staticValue() const = 0;
    // The badge's read-out of the value at the playhead.
    [[nodiscard]] virtual QString readout(double value) const = 0;
    [[nodiscard]] virtual QString keyframeTitle(const model::Keyframe& keyframe) const = 0;
    // Drawn behind the guide lines (the volume lane's waveform).
    virtual void paintBackdrop(QPainter& painter, const QRectF& laneRect, const QRectF& exposed) const;
    // False when the picture draws what the lane's own state does not hold
    // (data that arrives later): it is then painted anew every time.
    [[nodiscard]] virtual bool keepsPicture() const { return true; }
    // The guide line in the middle of the band.
    virtual void paintMiddleGuide(QPainter& painter, const QRectF& laneRect) const;
    // A click's keyframe writes; the animation lane writes the partner too.
    virtual void writeKeyframesAt(double timeOffset, double value);
    // The add button's writes.
    virtual void writeKeyframesAtPlayhead(double timeOffset);
    // The badge's press; the animation lane opens its property menu.
    virtual void badgePressed(const CurveLanePointer& pointer, QWidget* menuParent);
    // Whether a dot drag takes its partner along.
    [[nodiscard]] virtual bool dragsPartner() const { return false; }
    void repaint() const;
    // One "Edit Keyframe" step and its selection, while the layer is still there.
    void writeKeyframe(model::KeyframeProperty property, double timeOffset, double value);

    QPointer<compositor::StageCompositorViewModel> viewModel_;
    model::Layer layer_;

private:
    struct Gesture;
    struct Picture;
    [[nodiscard]] std::vector<model::Keyframe> keyframes() const;
    void paintLane(QPainter& painter, const QRectF& exposed) const;
    [[nodiscard]] CurveLaneHeaderLayout headerLayout() const;
    void paintHeader(QPainter& painter, const CurveLaneHeaderLayout& header) const;
    void postChange();
    void applyPendingChange();

    compositor::UnfoldedCurveType curveType_;
    double pixelsPerSecond_;
    double laneHeight_;
    std::function<void()> requestRepaint_;
    std::unique_ptr<Gesture> gesture_;
    // The dot the last press landed on: a double-click toggles only a dot
    // clicked twice, not one that the first click of the pair created.
    std::optional<QUuid> lastPressedDot_;
    // Target of the posted drag change; it goes with the lane, and so does
    // the change. A change posted before a cancel carries an old ticket.
    std::unique_ptr<QObject> postTarget_;
    quint64 postTicket_ = 0;
    bool postPending_ = false;
    // The lane as last painted whole, and what it was painted from.
    mutable std::unique_ptr<Picture> picture_;
};

// The lane of a curve type for a layer, as the host builds it.
[[nodiscard]] std::unique_ptr<ClipCurveLane> makeClipCurveLane(compositor::UnfoldedCurveType type,
                                                               compositor::StageCompositorViewModel& viewModel,
                                                               const model::Layer& layer, double pixelsPerSecond,
                                                               double laneHeight = kCurveLaneHeight);

}  // namespace tv::ui
