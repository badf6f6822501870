#include "ui/compositor/canvas/CompositorCanvasView.h"

#include "app/SettingsManager.h"
#include "compositor/LayerGeometry.h"
#include "compositor/LayerPropertyRules.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "output/MeshWarpRenderer.h"
#include "output/WarpMeshKey.h"
#include "output/WarpMeshPreviewCache.h"
#include "platform/QTimerStepScheduler.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/canvas/CanvasRules.h"
#include "ui/compositor/canvas/MotionPathRules.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleHints>
#include <QThreadPool>
#include <QToolTip>
#include <QWheelEvent>
#include <QGuiApplication>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

constexpr int kPreviewSide = 512;  // pictures are drawn from a copy at most this wide or tall
const QString kOverlayName = QStringLiteral("stageCanvasOverlay");

QColor dividerColorOf(const app::SettingsManager* settings)
{
    if (!settings)
        return dividerColor(model::AppTheme::darkMode, 0.0);
    auto* writable = const_cast<app::SettingsManager*>(settings);
    return dividerColor(writable->appTheme(), writable->themeBrightness());
}

QString layerTitle(const model::Layer& layer) { return layer.title.isEmpty() ? layer.source.name : layer.title; }

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Where `image` goes inside `frame` for the layer's scaling mode.
QRectF fittedRect(QSizeF image, const QRectF& frame, model::LayerScalingMode mode)
{
    if (mode == model::LayerScalingMode::stretch || image.isEmpty())
        return frame;
    QSizeF size = image.scaled(frame.size(), mode == model::LayerScalingMode::fit ? Qt::KeepAspectRatio
                                                                                 : Qt::KeepAspectRatioByExpanding);
    return QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// The frame's title badge: the router mark, the title and the turn read-out
// on black at 0.55, drawn at twice the pixel density for the zoom.
QImage badgeImage(const QString& title, const std::optional<QString>& readout, bool router)
{
    QFont titleFont(u"DejaVu Sans"_s);
    titleFont.setPixelSize(9);
    titleFont.setWeight(QFont::DemiBold);
    QFont smallFont(u"DejaVu Sans Mono"_s);
    smallFont.setPixelSize(8);
    smallFont.setBold(true);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF smallMetrics(smallFont);
    const QString mark = u"\u2442"_s;
    double width = 5 + titleMetrics.horizontalAdvance(title) + 5;
    if (router)
        width += smallMetrics.horizontalAdvance(mark) + 3;
    if (readout)
        width += 3 + smallMetrics.horizontalAdvance(*readout);
    const double height = titleMetrics.height() + 4;
    constexpr qreal kScale = 2.0;
    QImage image((QSizeF(width, height) * kScale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.55));
    painter.drawRoundedRect(QRectF(0, 0, width, height), 3, 3);
    double x = 5;
    if (router) {
        painter.setFont(smallFont);
        painter.setPen(system_color::orange());
        painter.drawText(QRectF(x, 0, width, height), Qt::AlignVCenter, mark);
        x += smallMetrics.horizontalAdvance(mark) + 3;
    }
    painter.setFont(titleFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, 0, width, height), Qt::AlignVCenter, title);
    x += titleMetrics.horizontalAdvance(title) + 3;
    if (readout) {
        painter.setFont(smallFont);
        painter.setPen(system_color::cyan());
        painter.drawText(QRectF(x, 0, width, height), Qt::AlignVCenter, *readout);
    }
    return image;
}

// The frame's own coordinates (origin top-left, unrotated) to view points.
QTransform frameToView(const model::Layer& layer, double time, QSizeF page, const QTransform& pageToView,
                       QRectF* rect, double* rotation)
{
    const canvas::FrameValues values = canvas::animatedFrame(layer, time);
    const QRectF frame = canvas::frameRect(values, page);
    const double turn = std::isfinite(values.rotation) ? values.rotation : 0.0;
    if (rect)
        *rect = frame;
    if (rotation)
        *rotation = turn;
    QTransform local;
    local.translate(frame.center().x(), frame.center().y());
    local.rotate(turn);
    local.translate(-frame.width() / 2, -frame.height() / 2);
    return local * pageToView;
}

QString seconds(double value)
{
    return std::isfinite(value) ? QString::asprintf("%.2f s", value) : u"--"_s;
}

// One frame, found again by id on every question: a layer that went
// answers as invalid instead of reading freed memory.
class FrameAccessible final : public QAccessibleInterface {
public:
    FrameAccessible(CompositorCanvasView* view, QUuid layerID) : view_(view), layerID_(layerID) {}

    [[nodiscard]] bool isValid() const override { return view_ && view_->model().findLayer(layerID_); }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return view_ ? QAccessible::queryAccessibleInterface(view_->overlay()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::Graphic; }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        state.selectable = true;
        state.selected = view_ && view_->model().selectedLayerIDs().contains(layerID_);
        state.focused = view_ && view_->model().selectedLayerID() == layerID_;
        return state;
    }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override
    {
        if (!view_)
            return {};
        const QRectF bounds = view_->frameBounds(layerID_);
        return QRectF(view_->overlay()->mapToGlobal(bounds.topLeft()), bounds.size())
            .toAlignedRect()
            .intersected(QRect(-100000, -100000, 200000, 200000));
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (!view_)
            return {};
        for (const model::CompositionTrack& track : view_->model().timeline().tracks) {
            for (const model::Layer& layer : track.layers) {
                if (layer.id != layerID_)
                    continue;
                if (t == QAccessible::Name)
                    return layerTitle(layer);
                if (t == QAccessible::Description)
                    return u"%1, %2 to %3"_s.arg(track.name, seconds(layer.timelineIn), seconds(layer.timelineOut));
                return {};
            }
        }
        return {};
    }

private:
    QPointer<CompositorCanvasView> view_;
    QUuid layerID_;
};

// The overlay as assistive technology reads it: the page, its frames as children.
class CanvasAccessible final : public QAccessibleWidget {
public:
    CanvasAccessible(QWidget* overlay, CompositorCanvasView* view)
        : QAccessibleWidget(overlay, QAccessible::Canvas, u"Stage Canvas"_s), view_(view)
    {
    }
    ~CanvasAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(frames_))
            QAccessible::deleteAccessibleInterface(id);
    }

    [[nodiscard]] int childCount() const override
    {
        return view_ ? static_cast<int>(view_->frameLayerIDs().size()) : 0;
    }
    [[nodiscard]] QAccessibleInterface* child(int index) const override
    {
        if (!view_)
            return nullptr;
        const std::vector<QUuid> ids = view_->frameLayerIDs();
        if (index < 0 || index >= static_cast<int>(ids.size()))
            return nullptr;
        const QUuid& id = ids[static_cast<std::size_t>(index)];
        auto found = frames_.find(id);
        if (found == frames_.end())
            found = frames_.insert(id, QAccessible::registerAccessibleInterface(new FrameAccessible(view_, id)));
        return QAccessible::accessibleInterface(*found);
    }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!view_)
            return -1;
        const std::vector<QUuid> ids = view_->frameLayerIDs();
        for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
            const auto found = frames_.find(ids[static_cast<std::size_t>(i)]);
            if (found != frames_.end() && QAccessible::accessibleInterface(*found) == child)
                return i;
        }
        return -1;
    }
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override
    {
        if (!view_)
            return nullptr;
        const QPointF point = view_->overlay()->mapFromGlobal(QPointF(x, y));
        const std::vector<QUuid> ids = view_->frameLayerIDs();
        // Topmost first, as the pointer finds them.
        for (int i = static_cast<int>(ids.size()) - 1; i >= 0; --i) {
            if (view_->frameBounds(ids[static_cast<std::size_t>(i)]).contains(point))
                return child(i);
        }
        return nullptr;
    }

    static QAccessibleInterface* factory(const QString&, QObject* object)
    {
        auto* widget = qobject_cast<QWidget*>(object);
        auto* view = widget ? qobject_cast<CompositorCanvasView*>(widget->parentWidget()) : nullptr;
        if (view && widget->objectName() == kOverlayName)
            return new CanvasAccessible(widget, view);
        return nullptr;
    }

private:
    QPointer<CompositorCanvasView> view_;
    mutable QHash<QUuid, QAccessible::Id> frames_;
};


// A menu's action runs its body on the model while the model lives: the
// menu may outlast the view.
auto actionOnModel(compositor::StageCompositorViewModel* viewModel)
{
    return [model = QPointer<compositor::StageCompositorViewModel>(viewModel)](auto&& body) {
        return [model, body] {
            if (model)
                body(*model);
        };
    };
}
}  // namespace

// ---------------------------------------------------------------------------

class CompositorCanvasView::Overlay final : public QWidget {
public:
    explicit Overlay(CompositorCanvasView& view) : QWidget(&view), view_(view)
    {
        // Named before anything asks for its accessible face (the name
        // below already may), so the canvas's factory knows it.
        setObjectName(kOverlayName);
        setAttribute(Qt::WA_AcceptTouchEvents, false);
        setMouseTracking(false);
        setFocusPolicy(Qt::ClickFocus);
        setAccessibleName(u"Stage Canvas"_s);
    }

    // The model or the view state changed: the parts of the picture it
    // touched are painted anew at the next paint, and only they are asked
    // to repaint (the live canvas under them repaints with them). Paints
    // between (the live canvas repaints at the display's rate) only blit it.
    void invalidate()
    {
        stale_ = true;
        const QRegion touched = damage();
        if (!touched.isEmpty())
            update(touched);
    }
    // The page moved, resized or restyled: its grid and badge too.
    void invalidateBackdrop()
    {
        backdrop_ = QImage();
        painted_.reset();
        invalidate();
    }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    enum class Gesture { none, pan, move, corner, rotate, warpPoint, waypoint, tangent };
    struct Hit {
        Gesture gesture = Gesture::none;
        const model::Layer* layer = nullptr;
        canvas::ResizeCorner corner = canvas::ResizeCorner::topLeft;
        qint64 column = 0;
        qint64 row = 0;
        // A waypoint's key time, or a tangent dot's segment and end.
        double timeOffset = 0;
        QPointF handlePoint{};  // page points
        canvas::BezierSegment segment{};
        canvas::TangentEnd end = canvas::TangentEnd::out;
    };
    struct Drag {
        Gesture gesture = Gesture::none;
        QUuid layerID;
        canvas::ResizeCorner corner = canvas::ResizeCorner::topLeft;
        qint64 column = 0;
        qint64 row = 0;
        QPointF pressPosition;  // the overlay never moves under a drag
        QSizeF startPan;
        QPointF basePosition;
        QSizeF baseSize;
        QSizeF storedSize;
        double startRotation = 0;
        QSizeF frameSize;  // page points
        QTransform frameToView;
        bool moved = false;
        bool locked = false;
        model::Layer layer;  // the motion path's layer as the drag began
        double timeOffset = 0;
        QPointF handlePoint;   // the handle's page point as the drag began
        QPointF translation;   // page points, for drawing the handle under the pointer
        canvas::BezierSegment segment{};
        canvas::TangentEnd end = canvas::TangentEnd::out;
    };

    // What the hit area under the pointer does, in a few plain words.
    [[nodiscard]] QString toolTipAt(QPointF point) const;

    [[nodiscard]] std::vector<model::Layer> layers() const
    {
        return canvas::shownLayers(view_.model_.timeline(), view_.model_.scrubTime());
    }
    // The frame's own coordinates (origin top-left, unrotated) to view points.
    [[nodiscard]] QTransform frameTransform(const model::Layer& layer, QRectF* rect, double* rotation) const;
    [[nodiscard]] Hit hitTest(QPointF point, const std::vector<model::Layer>& shown) const;
    // The selected layer when its motion path is drawn.
    [[nodiscard]] const model::Layer* motionPathLayer() const;
    [[nodiscard]] Hit hitMotionPath(QPointF point) const;
    void paintMotionPath(QPainter& painter, const model::Layer& layer);
    void paintWaypoint(QPainter& painter, QPointF centre, double timeOffset, bool current);
    void changeHandleDrag(QPointF translation, bool final);
    [[nodiscard]] const QImage* pictureOf(const model::Layer& layer);
    // The picture warped through the layer's mesh when its warp is at hand;
    // else asks for it and gives the last warp, or the picture itself.
    [[nodiscard]] const QImage* warpedPictureOf(const model::Layer& layer, const QImage& picture);
    void warpArrived(const QUuid& layerID, qint64 pictureKey, const output::WarpMeshKey& mesh, const QImage& warped);
    // The source a frame's picture comes from; 0: none.
    [[nodiscard]] qint64 pictureKeyOf(const model::Layer& layer) const;
    // That key and the warp shown over it.
    [[nodiscard]] qint64 shownPictureKeyOf(const model::Layer& layer) const;
    [[nodiscard]] const QImage& badgeOf(const model::Layer& layer, double rotation);
    // The view points a frame's drawing can reach: its box, badge, handles and warp points.
    [[nodiscard]] QRectF frameReach(const model::Layer& layer, bool selected);
    // What the picture shows now, to be compared with what it showed.
    struct PaintedFrame {
        model::Layer layer;
        bool selected = false;
        bool multi = false;
        qint64 pictureKey = 0;
        QRectF reach;
    };
    struct PaintedState {
        std::vector<PaintedFrame> frames;
        QTransform page;
        double scrubTime = 0;
        bool playing = false;
        std::optional<double> guideX;
        std::optional<double> guideY;
        bool motionPath = false;
    };
    [[nodiscard]] PaintedState currentState(std::vector<model::Layer> shown);
    // The part of the picture that differs from what it last showed; all of
    // it when nothing was painted yet or the change is not one frame's own.
    [[nodiscard]] QRegion damage();
    [[nodiscard]] QRegion damageBetween(const PaintedState& was, const PaintedState& now) const;
    void paintFrame(QPainter& painter, const model::Layer& layer);
    // Paints `now` over the picture, or only its part in `only`.
    void paintPicture(QPainter& painter, const PaintedState& now, const QRegion* only);
    void paintBackdrop(QPainter& painter);
    void paintWarpGrid(QPainter& painter, const model::ProjectionWarpMesh& mesh, QSizeF frame) const;
    void changeDrag(QPointF position, bool final);
    void post(std::function<void()> apply);
    void applyHandleDrag(const std::function<void()>& apply, QPointF translation, bool final);
    void runPosted();

    CompositorCanvasView& view_;
    Drag drag_;
    std::function<void()> pending_;  // the newest drag step not yet applied
    CoalescedRefresh postedSoon_{this, [this] { runPosted(); }};
    quint64 pendingClick_ = 0;  // a waypoint's single click waits out a double click; bumped to call it off
    std::optional<double> pinchStart_;
    double pinchFactor_ = 1.0;
    struct Preview {
        qint64 sourceKey = 0;
        QImage image;
    };
    QHash<QUuid, Preview> previews_;
    struct Warp {
        qint64 pictureKey = 0;  // the small copy that was warped
        output::WarpMeshKey mesh;
        bool made = false;  // `image` is the warp of the two above (null: none could be made)
        QImage image;
        bool pending = false;  // a request runs; the next waits for it
    };
    QHash<QUuid, Warp> warps_;
    struct Badge {
        QString key;
        QImage image;
    };
    QHash<QUuid, Badge> badges_;
    QImage picture_;   // the overlay as last painted
    QImage backdrop_;  // grid, badge and page outline, until the page changes
    bool stale_ = true;  // the model or view state changed since the last paint
    std::optional<PaintedState> painted_;  // what picture_ shows; none: nothing usable
};

QTransform CompositorCanvasView::Overlay::frameTransform(const model::Layer& layer, QRectF* rect, double* rotation) const
{
    return frameToView(layer, view_.model_.scrubTime(), view_.pageRect().size(), view_.pageTransform(), rect, rotation);
}

QString CompositorCanvasView::Overlay::toolTipAt(QPointF point) const
{
    const std::vector<model::Layer> shown = layers();
    const Hit hit = hitTest(point, shown);
    if (!hit.layer)
        return {};
    const bool locked = hit.layer->isLocked;
    switch (hit.gesture) {
    case Gesture::move:
        return locked ? layerTitle(*hit.layer) + u" (locked)"_s : layerTitle(*hit.layer) + u": drag to move"_s;
    case Gesture::corner: return u"Drag to resize"_s;
    case Gesture::rotate: return u"Drag to rotate"_s;
    case Gesture::warpPoint:
        return u"Warp point %1, %2: drag to bend the picture"_s.arg(hit.column + 1).arg(hit.row + 1);
    case Gesture::waypoint: {
        const QString title = u"Position Waypoint @ "_s + QString::asprintf("%.2f", hit.timeOffset) + u"s"_s;
        return locked ? title + u" (clip is locked): click to jump here"_s
                      : title + u": drag to move, click to jump here, double-click to switch bezier"_s;
    }
    case Gesture::tangent: return u"Bezier tangent: drag to shape the path"_s;
    case Gesture::none:
    case Gesture::pan: break;
    }
    return {};
}

const model::Layer* CompositorCanvasView::Overlay::motionPathLayer() const
{
    const model::Layer* layer = view_.model_.selectedLayer();
    return layer && canvas::showsMotionPath(*layer) ? layer : nullptr;
}

CompositorCanvasView::Overlay::Hit CompositorCanvasView::Overlay::hitMotionPath(QPointF point) const
{
    const model::Layer* layer = motionPathLayer();
    if (!layer)
        return {};
    bool invertible = false;
    const QPointF p = view_.pageTransform().inverted(&invertible).map(point);
    if (!invertible)
        return {};
    const QSizeF canvasSize = view_.pageRect().size();
    // Topmost first: the tangent dots lie above the waypoints, later ones above earlier.
    if (!layer->isLocked) {
        const std::vector<canvas::BezierSegment> segments = canvas::bezierSegments(*layer);
        for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
            const canvas::TangentHandles handles = canvas::tangentHandles(*layer, *it, canvasSize);
            for (const auto& [end, at] : {std::pair{canvas::TangentEnd::in, handles.in},
                                          std::pair{canvas::TangentEnd::out, handles.out}}) {
                if (QLineF(at, p).length() <= canvas::kTangentDotReach) {
                    Hit hit{Gesture::tangent, layer};
                    hit.segment = *it;
                    hit.end = end;
                    hit.handlePoint = at;
                    return hit;
                }
            }
        }
    }
    const std::vector<double> times = canvas::keyTimes(*layer);
    for (auto it = times.rbegin(); it != times.rend(); ++it) {
        const QPointF centre = canvas::layerCentre(*layer, layer->timelineIn + *it, canvasSize);
        const double half = canvas::kWaypointSide / 2;
        if (std::abs(p.x() - centre.x()) <= half && std::abs(p.y() - centre.y()) <= half) {
            Hit hit{Gesture::waypoint, layer};
            hit.timeOffset = *it;
            hit.handlePoint = centre;
            return hit;
        }
    }
    return {};
}

CompositorCanvasView::Overlay::Hit CompositorCanvasView::Overlay::hitTest(QPointF point,
                                                                          const std::vector<model::Layer>& shown) const
{
    if (const Hit handle = hitMotionPath(point); handle.gesture != Gesture::none)
        return handle;
    const auto& selected = view_.model_.selectedLayerID();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        QRectF frame;
        const QTransform toView = frameTransform(*it, &frame, nullptr);
        bool invertible = false;
        const QPointF local = toView.inverted(&invertible).map(point);
        if (!invertible)
            continue;
        const bool handles = selected == it->id && !it->isLocked;
        if (handles) {
            if (it->warpMesh && it->warpMesh->isEnabled && it->warpMesh->hasUsableCounts()) {
                const model::ProjectionWarpMesh& mesh = *it->warpMesh;
                const qint64 stored = static_cast<qint64>(mesh.controlPoints.size());
                for (qint64 row = mesh.rows - 1; row >= 0; --row) {
                    for (qint64 column = mesh.columns - 1; column >= 0; --column) {
                        if (column + row * mesh.columns >= stored)
                            continue;  // drawn at the corner, not draggable
                        const QPointF p = mesh.controlPoint(column, row);
                        const QPointF centre(p.x() * frame.width(), p.y() * frame.height());
                        if (QLineF(centre, local).length() <= 5.0)
                            return Hit{Gesture::warpPoint, &*it, {}, column, row};
                    }
                }
            }
            const QRectF rotationHandle(frame.width() / 2 - canvas::kHandleSide / 2,
                                        canvas::kRotationHandleY - canvas::kRotationHandleHeight / 2,
                                        canvas::kHandleSide, canvas::kRotationHandleHeight);
            for (const canvas::ResizeCorner corner : canvas::kResizeCorners) {
                const QPointF c = canvas::cornerPoint(corner, frame.size());
                const double reach = canvas::kHandleSide / 2 + canvas::kHandleReach;
                if (QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).contains(local))
                    return Hit{Gesture::corner, &*it, corner};
            }
            if (rotationHandle.contains(local))
                return Hit{Gesture::rotate, &*it};
        }
        if (QRectF(QPointF(0, 0), frame.size()).contains(local))
            return Hit{Gesture::move, &*it};
    }
    return Hit{Gesture::pan};
}

const QImage* CompositorCanvasView::Overlay::pictureOf(const model::Layer& layer)
{
    const QImage* source = nullptr;
    const auto& rendered = view_.model_.renderedFrameImages();
    if (const auto found = rendered.constFind(layer.id); found != rendered.constEnd() && !found->isNull())
        source = &*found;
    else if (layer.source.thumbnail && !layer.source.thumbnail->isNull())
        source = layer.source.thumbnail.get();
    if (!source) {
        previews_.remove(layer.id);
        return nullptr;
    }
    Preview& preview = previews_[layer.id];
    if (preview.sourceKey != source->cacheKey() || preview.image.isNull()) {
        preview.sourceKey = source->cacheKey();
        // A frame is drawn from a small copy: a full picture scaled on every
        // paint of a drag would cost the main thread milliseconds per layer.
        preview.image = source->width() > kPreviewSide || source->height() > kPreviewSide
                            ? source->scaled(kPreviewSide, kPreviewSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                            : *source;
    }
    return &preview.image;
}

const QImage* CompositorCanvasView::Overlay::warpedPictureOf(const model::Layer& layer, const QImage& picture)
{
    const std::shared_ptr<output::MeshWarpRenderer>& renderer = view_.options_.warpRenderer;
    if (!renderer || !layer.warpMesh)
        return &picture;
    const model::ProjectionWarpMesh& mesh = *layer.warpMesh;
    // A mesh is known by its quantised points, as the warp caches know it.
    // One without a key (a point not finite or too large) is never warped,
    // and asking would repeat at every paint, as no key ever matches.
    std::optional<output::WarpMeshKey> key = output::WarpMeshKey::make(mesh, 0);
    if (!key)
        return &picture;
    Warp& warp = warps_[layer.id];
    if (warp.made && warp.pictureKey == picture.cacheKey() && warp.mesh == *key)
        return warp.image.isNull() ? &picture : &warp.image;
    if (!warp.pending) {
        warp.pending = true;
        output::WarpMeshPreviewCache* cache =
            view_.options_.warpPreviews ? view_.options_.warpPreviews : &output::WarpMeshPreviewCache::shared();
        QThreadPool* pool = view_.options_.warpPool ? view_.options_.warpPool : QThreadPool::globalInstance();
        QPointer<Overlay> self(this);
        pool->start([self, renderer, cache, id = layer.id, picture, mesh, key = std::move(*key)] {
            const QImage warped = cache->warpedPreview(picture, mesh, *renderer);
            // Back on the main thread, where the overlay may be gone by then.
            if (QCoreApplication* app = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    app,
                    [self, id, pictureKey = picture.cacheKey(), key, warped] {
                        if (self)
                            self->warpArrived(id, pictureKey, key, warped);
                    },
                    Qt::QueuedConnection);
            }
        });
    }
    return warp.image.isNull() ? &picture : &warp.image;
}

void CompositorCanvasView::Overlay::warpArrived(const QUuid& layerID, qint64 pictureKey,
                                                const output::WarpMeshKey& mesh, const QImage& warped)
{
    const auto found = warps_.find(layerID);
    if (found == warps_.end())
        return;  // the layer left the canvas meanwhile
    found->pending = false;
    found->pictureKey = pictureKey;
    found->mesh = mesh;
    found->made = true;
    found->image = warped;
    // A picture or mesh that changed meanwhile asks again at this paint.
    invalidate();
}

qint64 CompositorCanvasView::Overlay::pictureKeyOf(const model::Layer& layer) const
{
    const auto& rendered = view_.model_.renderedFrameImages();
    if (const auto found = rendered.constFind(layer.id); found != rendered.constEnd() && !found->isNull())
        return found->cacheKey();
    if (layer.source.thumbnail && !layer.source.thumbnail->isNull())
        return layer.source.thumbnail->cacheKey();
    return 0;
}

qint64 CompositorCanvasView::Overlay::shownPictureKeyOf(const model::Layer& layer) const
{
    // A warp that arrived changes what the frame shows, not the layer.
    qint64 key = pictureKeyOf(layer);
    if (const auto warp = warps_.constFind(layer.id); warp != warps_.constEnd() && !warp->image.isNull())
        key = key * 31 + warp->image.cacheKey();
    return key;
}

// Title badge, painted once per text: turned text would be laid out and
// rasterised again on every paint.
const QImage& CompositorCanvasView::Overlay::badgeOf(const model::Layer& layer, double rotation)
{
    const QString title = layerTitle(layer);
    const std::optional<QString> readout = canvas::rotationReadout(rotation);
    const bool router = layer.source.mediaType == model::MediaType::trackRouter;
    const QString key = title + QChar(0x1f) + readout.value_or(QString()) + (router ? u"R"_s : QString());
    Badge& badge = badges_[layer.id];
    if (badge.key != key || badge.image.isNull()) {
        badge.key = key;
        badge.image = badgeImage(title, readout, router);
    }
    return badge.image;
}

QRectF CompositorCanvasView::Overlay::frameReach(const model::Layer& layer, bool selected)
{
    QRectF frame;
    double rotation = 0;
    const QTransform toView = frameTransform(layer, &frame, &rotation);
    const QRectF box(QPointF(0, 0), frame.size());
    QRectF reach = box.united(QRectF(QPointF(4, 4), badgeOf(layer, rotation).deviceIndependentSize()));
    if (selected && !layer.isLocked) {
        const double corner = canvas::kHandleSide / 2 + 1;
        reach = reach.united(box.adjusted(-corner, canvas::kRotationHandleY - canvas::kRotationHandleHeight / 2 - 1,
                                          corner, corner));
        if (layer.warpMesh && layer.warpMesh->isEnabled && layer.warpMesh->hasUsableCounts()) {
            const model::ProjectionWarpMesh& mesh = *layer.warpMesh;
            for (qint64 row = 0; row < mesh.rows; ++row) {
                for (qint64 column = 0; column < mesh.columns; ++column) {
                    const QPointF p = mesh.controlPoint(column, row);
                    const QPointF centre(p.x() * frame.width(), p.y() * frame.height());
                    reach = reach.united(QRectF(centre - QPointF(7, 7), QSizeF(14, 14)));
                }
            }
        }
    }
    // Pens reach half their width beyond the shapes; antialiasing a point more.
    return toView.mapRect(reach.adjusted(-2, -2, 2, 2)).adjusted(-2, -2, 2, 2);
}

CompositorCanvasView::Overlay::PaintedState CompositorCanvasView::Overlay::currentState(std::vector<model::Layer> shown)
{
    const auto& model = view_.model_;
    PaintedState state;
    state.page = view_.pageTransform();
    state.scrubTime = model.scrubTime();
    state.playing = model.isScrubPlaying();
    state.guideX = view_.guideX_;
    state.guideY = view_.guideY_;
    state.motionPath = motionPathLayer() != nullptr;
    state.frames.reserve(shown.size());
    for (model::Layer& layer : shown) {
        PaintedFrame frame;
        frame.selected = model.selectedLayerID() == layer.id;
        frame.multi = model.selectedLayerIDs().contains(layer.id);
        frame.pictureKey = state.playing ? 0 : shownPictureKeyOf(layer);
        frame.reach = frameReach(layer, frame.selected);
        frame.layer = std::move(layer);
        state.frames.push_back(std::move(frame));
    }
    return state;
}

QRegion CompositorCanvasView::Overlay::damageBetween(const PaintedState& was, const PaintedState& now) const
{
    const QRegion all(rect());
    // The page, the clock or the motion path move everything; frames added,
    // removed or reordered change what covers what.
    if (was.page != now.page || was.scrubTime != now.scrubTime || was.playing != now.playing || was.motionPath ||
        now.motionPath || was.frames.size() != now.frames.size())
        return all;
    QRegion touched;
    for (std::size_t i = 0; i < now.frames.size(); ++i) {
        const PaintedFrame& a = was.frames[i];
        const PaintedFrame& b = now.frames[i];
        if (a.layer.id != b.layer.id)
            return all;
        if (a.selected != b.selected || a.multi != b.multi || a.pictureKey != b.pictureKey || a.reach != b.reach ||
            !(a.layer == b.layer)) {
            touched += a.reach.toAlignedRect();
            touched += b.reach.toAlignedRect();
        }
    }
    // A guide is a line across the page.
    const QRectF page(QPointF(0, 0), view_.pageRect().size());
    const auto guideX = [&](std::optional<double> x) {
        return x ? now.page.mapRect(QRectF(page.width() * *x - 1, -1, 3, page.height() + 2)).toAlignedRect() : QRect();
    };
    const auto guideY = [&](std::optional<double> y) {
        return y ? now.page.mapRect(QRectF(-1, page.height() * *y - 1, page.width() + 2, 3)).toAlignedRect() : QRect();
    };
    if (was.guideX != now.guideX) {
        touched += guideX(was.guideX);
        touched += guideX(now.guideX);
    }
    if (was.guideY != now.guideY) {
        touched += guideY(was.guideY);
        touched += guideY(now.guideY);
    }
    return touched.intersected(all);
}

QRegion CompositorCanvasView::Overlay::damage()
{
    if (!painted_)
        return QRegion(rect());
    return damageBetween(*painted_, currentState(layers()));
}

void CompositorCanvasView::Overlay::paintWarpGrid(QPainter& painter, const model::ProjectionWarpMesh& mesh,
                                                  QSizeF frame) const
{
    const auto at = [&](qint64 column, qint64 row) {
        const QPointF p = mesh.controlPoint(column, row);
        return QPointF(p.x() * frame.width(), p.y() * frame.height());
    };
    QPainterPath grid;
    for (qint64 row = 0; row < mesh.rows; ++row) {
        for (qint64 column = 1; column < mesh.columns; ++column) {
            grid.moveTo(at(column - 1, row));
            grid.lineTo(at(column, row));
        }
    }
    for (qint64 column = 0; column < mesh.columns; ++column) {
        for (qint64 row = 1; row < mesh.rows; ++row) {
            grid.moveTo(at(column, row - 1));
            grid.lineTo(at(column, row));
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(system_color::cyan(), 0.85), 1.2));
    painter.drawPath(grid);
    for (qint64 row = 0; row < mesh.rows; ++row) {
        for (qint64 column = 0; column < mesh.columns; ++column) {
            const bool corner = (column == 0 || column == mesh.columns - 1) && (row == 0 || row == mesh.rows - 1);
            const QColor fill = corner ? system_color::cyan() : system_color::yellow();
            const QPointF centre = at(column, row);
            // The glow: a soft halo under the handle.
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(fill, corner ? 0.3 : 0.25));
            painter.drawEllipse(centre, 6.0, 6.0);
            painter.setBrush(fill);
            painter.setPen(QPen(withAlpha(Qt::black, 0.8), 1.0));
            painter.drawEllipse(centre, 4.0, 4.0);
        }
    }
}

void CompositorCanvasView::Overlay::paintFrame(QPainter& painter, const model::Layer& layer)
{
    const auto& model = view_.model_;
    QRectF frame;
    double rotation = 0;
    painter.save();
    painter.setTransform(frameTransform(layer, &frame, &rotation));
    const QRectF box(QPointF(0, 0), frame.size());
    const QPainterPath shape = roundedPath(box, 4.0);
    const bool selected = model.selectedLayerID() == layer.id;
    const bool multi = model.selectedLayerIDs().contains(layer.id);

    // Content: the picture while paused, else the layer's colour.
    const QImage* picture = model.isScrubPlaying() ? nullptr : pictureOf(layer);
    if (picture && layer.warpMesh && layer.warpMesh->isEnabled && layer.warpMesh->hasUsableCounts())
        picture = warpedPictureOf(layer, *picture);
    const double opacity = layer.effectiveOpacity(model.scrubTime());
    painter.save();
    painter.setOpacity(std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0);
    painter.setPen(Qt::NoPen);
    if (picture) {
        // The picture as the shape's brush: filled and clipped to the
        // rounded frame in one pass, cheaper than a clip path per frame.
        const QRectF placed = fittedRect(picture->size(), box, layer.scalingMode);
        QBrush brush(*picture);
        QTransform mapping;
        mapping.translate(placed.x(), placed.y());
        mapping.scale(placed.width() / std::max(picture->width(), 1), placed.height() / std::max(picture->height(), 1));
        brush.setTransform(mapping);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setBrush(brush);
        painter.drawPath(roundedPath(box.intersected(placed), 4.0));
    } else {
        const QColor placeholder = layer.color == model::CueColor::none
                                       ? withAlpha(system_color::cyan(), 0.01)
                                       : withAlpha(toQColor(model::color(layer.color)), 0.12);
        painter.setBrush(placeholder);
        painter.drawPath(shape);
    }
    painter.restore();

    // Outline.
    QPen outline(withAlpha(Qt::white, 0.5), 1.0);
    if (selected)
        outline = QPen(system_color::cyan(), 2.0);
    else if (multi)
        outline = QPen(withAlpha(system_color::cyan(), 0.6), 1.0);
    outline.setJoinStyle(Qt::MiterJoin);
    outline.setMiterLimit(10);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    {
        const QImage& badge = badgeOf(layer, rotation);
        painter.drawImage(QRectF(QPointF(4, 4), badge.deviceIndependentSize()), badge);
    }

    if (selected && !layer.isLocked) {
        if (layer.warpMesh && layer.warpMesh->isEnabled && layer.warpMesh->hasUsableCounts())
            paintWarpGrid(painter, *layer.warpMesh, frame.size());
        // Rotation handle: a circle above a bar reaching into the frame.
        const double cx = frame.width() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(system_color::cyan());
        // A 9-point circle over a 16-point bar, centred 9 points above the top edge.
        const double top = canvas::kRotationHandleY - canvas::kRotationHandleHeight / 2;
        painter.drawRect(QRectF(cx - 0.75, top + canvas::kHandleSide, 1.5, 16.0));
        painter.setPen(QPen(withAlpha(Qt::black, 0.6), 1.0));
        painter.drawEllipse(QPointF(cx, top + canvas::kHandleSide / 2), canvas::kHandleSide / 2,
                            canvas::kHandleSide / 2);
        for (const canvas::ResizeCorner corner : canvas::kResizeCorners) {
            const QPointF c = canvas::cornerPoint(corner, frame.size());
            painter.drawRoundedRect(QRectF(c.x() - canvas::kHandleSide / 2, c.y() - canvas::kHandleSide / 2,
                                           canvas::kHandleSide, canvas::kHandleSide),
                                    2, 2);
        }
    }
    painter.restore();
}

void CompositorCanvasView::Overlay::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (picture_.size() != pixels || picture_.devicePixelRatio() != ratio) {
        picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        picture_.setDevicePixelRatio(ratio);
        painted_.reset();
        stale_ = true;
    }
    if (stale_) {
        PaintedState now = currentState(layers());
        // Only what changed is painted again, with everything that lies
        // over it: a frame dragged over a still page repaints its own
        // few points, not the other frames and the grid.
        const std::optional<QRegion> only =
            painted_ ? std::optional(damageBetween(*painted_, now)) : std::nullopt;
        if (!only) {
            picture_.fill(Qt::transparent);
            QPainter into(&picture_);
            paintPicture(into, now, nullptr);
        } else {
            // One rectangle at a time: under a clip of several the raster
            // engine leaves its fast image paths, and the badges' pixels
            // would differ from the picture's others.
            for (const QRect& area : *only) {
                QPainter into(&picture_);
                into.setClipRect(area);
                into.setCompositionMode(QPainter::CompositionMode_Source);
                into.fillRect(area, Qt::transparent);
                into.setCompositionMode(QPainter::CompositionMode_SourceOver);
                const QRegion part(area);
                paintPicture(into, now, &part);
            }
        }
        painted_ = std::move(now);
        stale_ = false;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const QRect& area : event->region())
        painter.drawImage(area, picture_, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
}

void CompositorCanvasView::Overlay::paintPicture(QPainter& painter, const PaintedState& now, const QRegion* only)
{
    const qreal ratio = devicePixelRatioF();
    if (backdrop_.isNull() || backdrop_.size() != picture_.size()) {
        backdrop_ = QImage(picture_.size(), QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(ratio);
        backdrop_.fill(Qt::transparent);
        QPainter into(&backdrop_);
        paintBackdrop(into);
    }
    painter.drawImage(QPointF(0, 0), backdrop_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = view_.pageRect();
    painter.setTransform(view_.pageTransform());
    painter.setPen(Qt::NoPen);
    painter.setBrush(system_color::cyan());
    if (view_.guideX_)
        painter.drawRect(QRectF(page.width() * *view_.guideX_, 0, 1, page.height()));
    if (view_.guideY_)
        painter.drawRect(QRectF(0, page.height() * *view_.guideY_, page.width(), 1));

    for (const PaintedFrame& frame : now.frames) {
        if (!only || only->intersects(frame.reach.toAlignedRect()))
            paintFrame(painter, frame.layer);
    }
    if (const model::Layer* layer = motionPathLayer())
        paintMotionPath(painter, *layer);
    const auto shown = [&](const QUuid& id) {
        return std::any_of(now.frames.begin(), now.frames.end(), [&](const PaintedFrame& f) { return f.layer.id == id; });
    };
    for (auto it = previews_.begin(); it != previews_.end();)
        it = shown(it.key()) ? std::next(it) : previews_.erase(it);
    // A running request keeps its entry, so a layer that comes back asks no second time.
    for (auto it = warps_.begin(); it != warps_.end();)
        it = it->pending || shown(it.key()) ? std::next(it) : warps_.erase(it);
    for (auto it = badges_.begin(); it != badges_.end();)
        it = shown(it.key()) ? std::next(it) : badges_.erase(it);
}

void CompositorCanvasView::Overlay::paintMotionPath(QPainter& painter, const model::Layer& layer)
{
    const QSizeF canvasSize = view_.pageRect().size();
    const double now = view_.model_.scrubTime();
    const bool dragged = drag_.layerID == layer.id;
    painter.save();
    painter.setBrush(Qt::NoBrush);

    const std::vector<QPointF> samples = canvas::pathSamples(layer, canvasSize);
    const QPolygonF line(QList<QPointF>(samples.begin(), samples.end()));
    painter.setPen(QPen(withAlpha(system_color::red(), 0.35), 6.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    QPen dashed(QColor::fromRgbF(1.0, 0.28, 0.18), 2.5, Qt::CustomDashLine, Qt::RoundCap, Qt::RoundJoin);
    dashed.setDashPattern({8.0 / 2.5, 6.0 / 2.5});  // in pen widths
    painter.setPen(dashed);
    painter.drawPolyline(line);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(system_color::yellow(), 0.8));
    for (const QPointF& dot : canvas::tickDots(layer, canvasSize))
        painter.drawEllipse(dot, 2.0, 2.0);

    for (const double key : canvas::keyTimes(layer)) {
        QPointF centre = canvas::layerCentre(layer, layer.timelineIn + key, canvasSize);
        // A dragged handle stays under the pointer until its edit lands.
        if (dragged && drag_.gesture == Gesture::waypoint && drag_.timeOffset == key && !drag_.locked)
            centre = drag_.handlePoint + drag_.translation;
        paintWaypoint(painter, centre, key, std::abs(now - (layer.timelineIn + key)) < 0.05);
    }

    if (!layer.isLocked) {
        const QColor orange = system_color::orange();
        for (const canvas::BezierSegment& segment : canvas::bezierSegments(layer)) {
            canvas::TangentHandles handles = canvas::tangentHandles(layer, segment, canvasSize);
            if (dragged && drag_.gesture == Gesture::tangent && drag_.segment.startX.id == segment.startX.id &&
                drag_.segment.endX.id == segment.endX.id) {
                (drag_.end == canvas::TangentEnd::out ? handles.out : handles.in) =
                    drag_.handlePoint + drag_.translation;
            }
            QPen guide(withAlpha(orange, 0.6), 1.0, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
            guide.setDashPattern({3.0, 3.0});
            painter.setPen(guide);
            painter.setBrush(Qt::NoBrush);
            painter.drawLine(handles.start, handles.out);
            painter.drawLine(handles.end, handles.in);
            for (const QPointF& dot : {handles.out, handles.in}) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(withAlpha(orange, 0.3));
                painter.drawEllipse(dot, 7.0, 7.0);
                const double r = 4.0 * std::sqrt(2.0);  // an 8-point square turned 45 degrees
                const QPolygonF diamond({dot + QPointF(0, -r), dot + QPointF(r, 0), dot + QPointF(0, r),
                                         dot + QPointF(-r, 0)});
                painter.setPen(QPen(Qt::white, 1.0));
                painter.setBrush(orange);
                painter.drawPolygon(diamond);
            }
        }
    }

    const QPointF head = canvas::layerCentre(layer, now, canvasSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(system_color::red(), 0.3));
    painter.drawEllipse(head, 7.0, 7.0);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(head, 7.0, 7.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(system_color::red());
    painter.drawEllipse(head, 4.0, 4.0);
    painter.restore();
}

void CompositorCanvasView::Overlay::paintWaypoint(QPainter& painter, QPointF centre, double timeOffset, bool current)
{
    const QColor tint = current ? system_color::yellow() : system_color::cyan();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(tint, current ? 0.35 : 0.25));
    painter.drawEllipse(centre, 11.0, 11.0);
    painter.setBrush(withAlpha(Qt::black, 0.6));
    painter.drawEllipse(centre, 8.0, 8.0);
    const QPolygonF diamond({centre + QPointF(0, -5.5), centre + QPointF(4.5, 0), centre + QPointF(0, 5.5),
                             centre + QPointF(-4.5, 0)});
    if (current) {
        painter.setBrush(tint);
        painter.drawPolygon(diamond);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(tint, 1.5));
        painter.drawPolygon(diamond);
    }

    QFont font(u"DejaVu Sans Mono"_s);
    font.setPixelSize(8);
    font.setBold(true);
    const QString label = QString::asprintf("%.1fs", timeOffset);
    const QFontMetricsF metrics(font);
    const QSizeF box(metrics.horizontalAdvance(label) + 8, metrics.height() + 3);
    const QRectF plate(centre.x() - box.width() / 2, centre.y() - 14 - box.height() / 2, box.width(), box.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Qt::black, 0.75));
    painter.drawRoundedRect(plate, 3, 3);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(plate, Qt::AlignCenter, label);
}

void CompositorCanvasView::Overlay::paintBackdrop(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page = view_.pageRect();
    const QTransform toView = view_.pageTransform();
    const auto& model = view_.model_;

    painter.setTransform(toView);
    // The dot grid: a tiled 30-point cell with one dot, scaled with the page.
    {
        static const QImage cell = [] {
            QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter dot(&image);
            dot.setRenderHint(QPainter::Antialiasing);
            dot.setPen(Qt::NoPen);
            dot.setBrush(withAlpha(Qt::white, 0.08));
            dot.drawEllipse(QRectF(0, 0, 3, 3));
            return image;
        }();
        if (page.width() > 0 && page.height() > 0) {
            QBrush brush(cell);
            brush.setTransform(QTransform::fromScale(0.5, 0.5));
            painter.fillRect(QRectF(QPointF(0, 0), page.size()), brush);
        }
    }
    // The badge with the canvas size.
    {
        QFont heavy = font();
        heavy.setFamily(u"DejaVu Sans Mono"_s);
        heavy.setPixelSize(9);
        heavy.setWeight(QFont::Black);
        QFont medium = heavy;
        medium.setPixelSize(8);
        medium.setWeight(QFont::Medium);
        const QString title = u"STAGE CANVAS"_s;
        const QString size = u"\u2022 %1\u00d7%2"_s.arg(static_cast<long long>(model.canvasWidth()))
                                 .arg(static_cast<long long>(model.canvasHeight()));
        const QFontMetricsF heavyMetrics(heavy);
        const QFontMetricsF mediumMetrics(medium);
        const double width = 7 + heavyMetrics.horizontalAdvance(title) + 4 + mediumMetrics.horizontalAdvance(size) + 7;
        const double height = heavyMetrics.height() + 6;
        const QRectF badge(8, 8, width, height);
        painter.setPen(Qt::NoPen);
        painter.setBrush(system_color::orange());
        painter.drawRoundedRect(badge, 3, 3);
        painter.setFont(heavy);
        painter.setPen(Qt::white);
        painter.drawText(badge.adjusted(7, 0, 0, 0), Qt::AlignVCenter, title);
        painter.setFont(medium);
        painter.setPen(withAlpha(Qt::white, 0.8));
        painter.drawText(badge.adjusted(7 + heavyMetrics.horizontalAdvance(title) + 4, 0, 0, 0), Qt::AlignVCenter,
                         size);
    }
    painter.setPen(QPen(dividerColorOf(view_.options_.settings), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), page.size()), canvas::kPageCornerRadius, canvas::kPageCornerRadius);

    painter.resetTransform();
    painter.setPen(QPen(dividerColorOf(view_.options_.settings), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void CompositorCanvasView::Overlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const std::vector<model::Layer> shown = layers();
    const Hit hit = hitTest(event->position(), shown);
    drag_ = Drag{};
    drag_.gesture = hit.gesture;
    drag_.pressPosition = event->position();
    drag_.startPan = view_.model_.canvasPanOffset();
    if (hit.layer) {
        const canvas::FrameValues values = canvas::animatedFrame(*hit.layer, view_.model_.scrubTime());
        QRectF frame;
        drag_.frameToView = frameTransform(*hit.layer, &frame, nullptr);
        drag_.layerID = hit.layer->id;
        drag_.corner = hit.corner;
        drag_.column = hit.column;
        drag_.row = hit.row;
        drag_.basePosition = QPointF(values.x, values.y);
        drag_.baseSize = QSizeF(values.width, values.height);
        drag_.storedSize = QSizeF(hit.layer->width, hit.layer->height);
        drag_.startRotation = values.rotation;
        drag_.frameSize = frame.size();
        drag_.locked = hit.layer->isLocked;
        if (hit.gesture == Gesture::waypoint || hit.gesture == Gesture::tangent) {
            drag_.layer = *hit.layer;
            drag_.timeOffset = hit.timeOffset;
            drag_.handlePoint = hit.handlePoint;
            drag_.segment = hit.segment;
            drag_.end = hit.end;
        }
    }
    event->accept();
}

void CompositorCanvasView::Overlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    const Hit hit = event->button() == Qt::LeftButton ? hitMotionPath(event->position()) : Hit{};
    if (hit.gesture != Gesture::waypoint) {
        mousePressEvent(event);
        return;
    }
    // The double click takes the place of the single click it began with.
    ++pendingClick_;
    drag_ = Drag{};
    if (!hit.layer->isLocked) {
        const double key = hit.timeOffset;
        view_.model_.setKeyframeEasing(hit.layer->id, canvas::toggledWaypointEasing(*hit.layer, key), key);
    }
    event->accept();
}

void CompositorCanvasView::Overlay::mouseMoveEvent(QMouseEvent* event)
{
    if (drag_.gesture == Gesture::none)
        return;
    changeDrag(event->position(), false);
}

void CompositorCanvasView::Overlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || drag_.gesture == Gesture::none)
        return;
    changeDrag(event->position(), true);
    drag_ = Drag{};
    invalidate();
}

void CompositorCanvasView::Overlay::post(std::function<void()> apply)
{
    pending_ = std::move(apply);
    postedSoon_.request();
}

void CompositorCanvasView::Overlay::runPosted()
{
    if (auto apply = std::exchange(pending_, nullptr))
        apply();
}

void CompositorCanvasView::Overlay::changeDrag(QPointF position, bool final)
{
    auto& model = view_.model_;
    const QPointF translation = position - drag_.pressPosition;
    if (!translation.isNull())
        drag_.moved = true;
    const QUuid id = drag_.layerID;
    const QSizeF page = view_.pageRect().size();
    const double zoom = model.canvasZoomScale();
    // The release applies the last step itself; a posted one would come after it.
    if (final)
        pending_ = nullptr;
    switch (drag_.gesture) {
    case Gesture::none: return;
    case Gesture::waypoint:
    case Gesture::tangent: {
        bool invertible = false;
        const QTransform toPage = view_.pageTransform().inverted(&invertible);
        if (invertible)
            changeHandleDrag(toPage.map(position) - toPage.map(drag_.pressPosition), final);
        return;
    }
    case Gesture::pan:
        model.setCanvasPanOffset(canvas::pannedOffset(drag_.startPan, translation, view_.size()));
        if (final && canvas::isClick(translation))
            model.selectLayer(std::nullopt, false);
        return;
    case Gesture::move: {
        if (final) {
            model.selectLayer(id, false);
            // A press and release in place only selects: writing the position
            // back would key an animated layer at the playhead.
            if (!drag_.locked && drag_.moved) {
                const QPointF d = canvas::fractionDelta(translation, zoom, page);
                model.setLayerFrame(id, d.x(), d.y(), drag_.basePosition.x(), drag_.basePosition.y());
            }
            view_.setGuides(std::nullopt, std::nullopt);
            return;
        }
        if (drag_.locked)
            return;
        const QPointF d = canvas::fractionDelta(translation, zoom, page);
        const canvas::Guides guides =
            canvas::centreGuides(drag_.basePosition.x() + d.x(), drag_.basePosition.y() + d.y(),
                                 drag_.storedSize.width(), drag_.storedSize.height());
        view_.setGuides(guides.x, guides.y);
        const QPointF base = drag_.basePosition;
        post([&model, id, d, base] { model.setLayerFrame(id, d.x(), d.y(), base.x(), base.y()); });
        return;
    }
    case Gesture::corner: {
        if (!drag_.moved)
            return;
        const QRectF next = canvas::resizedFrame(drag_.corner, QRectF(drag_.basePosition, drag_.baseSize),
                                                 canvas::fractionDelta(translation, zoom, page));
        compositor::FrameChange change;
        change.x = next.x();
        change.y = next.y();
        change.width = next.width();
        change.height = next.height();
        if (final)
            model.transformLayer(id, change);
        else
            post([&model, id, change] { model.transformLayer(id, change); });
        return;
    }
    case Gesture::rotate: {
        if (final || std::abs(translation.x()) + std::abs(translation.y()) < 1.0)
            return;
        compositor::FrameChange change;
        change.rotation = canvas::draggedRotation(drag_.frameSize, drag_.startRotation, translation, zoom);
        post([&model, id, change] { model.transformLayer(id, change); });
        return;
    }
    case Gesture::warpPoint: {
        if (final || !drag_.moved)
            return;
        // The location in the frame's own coordinates, before its turn and the zoom.
        bool invertible = false;
        const QPointF local = drag_.frameToView.inverted(&invertible).map(position);
        if (!invertible)
            return;
        const auto axis = [](double location, double side) {
            return std::clamp(side > 1.0 ? location / side : location, 0.0, 1.0);
        };
        const QPointF point(axis(local.x(), drag_.frameSize.width()), axis(local.y(), drag_.frameSize.height()));
        const qint64 column = drag_.column;
        const qint64 row = drag_.row;
        post([&model, id, column, row, point] {
            model.performEdit(u"Edit Warp Mesh"_s, u"warp:"_s + id.toString(QUuid::WithoutBraces).toUpper(), [&] {
                model.editWarpMesh(id, [&](model::ProjectionWarpMesh& mesh) { mesh.setControlPoint(column, row, point); });
            });
        });
        return;
    }
    }
}

void CompositorCanvasView::Overlay::changeHandleDrag(QPointF translation, bool final)
{
    auto& model = view_.model_;
    const QUuid id = drag_.layerID;
    const QSizeF canvasSize = view_.pageRect().size();
    // A handle's drag begins once the pointer has moved a point.
    const QPointF windowTranslation = drag_.moved ? translation * canvas::clampZoom(model.canvasZoomScale()) : QPointF();
    const bool dragging = drag_.moved && QLineF(QPointF(), windowTranslation).length() >= 1.0;
    if (drag_.gesture == Gesture::waypoint) {
        const double time = drag_.layer.timelineIn + drag_.timeOffset;
        if (final && !dragging) {
            // A click moves the playhead, on locked clips too, once no double click follows.
            const quint64 click = ++pendingClick_;
            const auto wait = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
            view_.steps_->schedule(wait, this, [this, click, time] {
                if (click == pendingClick_)
                    view_.model_.setScrubTime(false, time);
            });
            return;
        }
        if (drag_.locked || !dragging)
            return;
        // The translation is added to where the handle was when the drag
        // began, so the handle stays under the pointer while edits land.
        const QPointF value =
            canvas::draggedWaypointPosition(drag_.layer, drag_.timeOffset, drag_.handlePoint, translation, canvasSize);
        // The two adjustments carry different keys, so alone each turn would
        // record two steps; held in one step under the X key, a drag is one.
        const auto apply = [&model, id, time, value] {
            model.performEdit(u"Adjust Property"_s,
                              u"property:"_s + id.toString(QUuid::WithoutBraces).toUpper() + u":positionX"_s, [&] {
                                  model.adjustProperty(id, model::KeyframeProperty::positionX, time, value.x());
                                  model.adjustProperty(id, model::KeyframeProperty::positionY, time, value.y());
                              });
        };
        applyHandleDrag(apply, translation, final);
        return;
    }
    if (!dragging)
        return;
    const canvas::DraggedTangents tangents =
        canvas::draggedTangents(drag_.layer, drag_.segment, drag_.end, drag_.handlePoint, translation, canvasSize);
    const bool out = drag_.end == canvas::TangentEnd::out;
    const QUuid xID = out ? drag_.segment.startX.id : drag_.segment.endX.id;
    const QUuid yID = out ? drag_.segment.startY.id : drag_.segment.endY.id;
    const auto apply = [&model, id, out, xID, yID, tangents] {
        model.performEdit(u"Edit Layer"_s, u"layer:"_s + id.toString(QUuid::WithoutBraces).toUpper(), [&] {
            model.mutateLayer(id, [&](model::Layer& layer) {
                // A keyframe that has gone since the drag began is skipped.
                for (const auto& [keyframeID, tangent] : {std::pair{xID, tangents.x}, std::pair{yID, tangents.y}}) {
                    const auto found = std::find_if(layer.keyframes.begin(), layer.keyframes.end(),
                                                    [&](const model::Keyframe& k) { return k.id == keyframeID; });
                    if (found != layer.keyframes.end())
                        (out ? found->outTangent : found->inTangent) = tangent;
                }
            });
        });
    };
    applyHandleDrag(apply, translation, final);
}

void CompositorCanvasView::Overlay::applyHandleDrag(const std::function<void()>& apply, QPointF translation,
                                                    bool final)
{
    // The release applies at once; a step shows the handle where the
    // pointer is and leaves the edit to the next turn.
    if (final) {
        apply();
        return;
    }
    drag_.translation = translation;
    invalidate();
    post(apply);
}

void CompositorCanvasView::Overlay::wheelEvent(QWheelEvent* event)
{
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    view_.model_.setCanvasZoomScale(canvas::wheelZoom(view_.model_.canvasZoomScale(), event->angleDelta().y()));
    event->accept();
}

bool CompositorCanvasView::Overlay::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            pinchStart_.reset();
            pinchFactor_ = 1.0;
            return true;
        case Qt::ZoomNativeGesture:
            if (!pinchStart_) {
                pinchStart_ = view_.model_.canvasZoomScale();
                pinchFactor_ = 1.0;
            }
            pinchFactor_ *= 1.0 + gesture->value();
            view_.model_.setCanvasZoomScale(canvas::clampZoom(*pinchStart_ * pinchFactor_));
            return true;
        case Qt::EndNativeGesture:
            pinchStart_.reset();
            pinchFactor_ = 1.0;
            return true;
        default: break;
        }
    }
    return QWidget::event(event);
}

void CompositorCanvasView::Overlay::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<model::Layer> shown = layers();
    const Hit hit = hitTest(event->pos(), shown);
    if (!hit.layer) {
        event->ignore();
        return;
    }
    QMenu* menu = hit.gesture == Gesture::waypoint ? view_.makeWaypointMenu(*hit.layer, hit.timeOffset, this)
                                                   : view_.makeLayerMenu(*hit.layer, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------

CompositorCanvasView::CompositorCanvasView(Options options, compositor::StageCompositorViewModel& model,
                                           QWidget* parent)
    : QWidget(parent), options_(std::move(options)), model_(model)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    if (!options_.steps)
        ownSteps_ = std::make_unique<platform::QTimerStepScheduler>();
    steps_ = options_.steps ? options_.steps : ownSteps_.get();
    surface_ = new MonitorPictureSurface(options_.surface, this);
    surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
    static const bool accessible = [] {
        QAccessible::installFactory(&CanvasAccessible::factory);
        return true;
    }();
    (void)accessible;
    overlay_ = new Overlay(*this);
    const auto repaint = [this] { overlay_->invalidate(); };
    const auto relayout = [this] {
        placeSurface();
        update();
        overlay_->invalidateBackdrop();
    };
    using Model = compositor::StageCompositorViewModel;
    connect(&model_, &Model::timelineChanged, this, repaint);
    connect(&model_, &Model::selectedLayerIDChanged, this, repaint);
    connect(&model_, &Model::selectedLayerIDsChanged, this, repaint);
    connect(&model_, &Model::scrubTimeChanged, this, repaint);
    connect(&model_, &Model::isScrubPlayingChanged, this, repaint);
    connect(&model_, &Model::renderedFrameImagesChanged, this, repaint);
    connect(&model_, &Model::canvasZoomScaleChanged, this, relayout);
    connect(&model_, &Model::canvasPanOffsetChanged, this, relayout);
    // The canvas size and the theme arrive with objectWillChange, before the change.
    connect(&model_, &Model::objectWillChange, this, relayout, Qt::QueuedConnection);
    if (options_.settings)
        connect(options_.settings, &app::SettingsManager::appThemeChanged, this, relayout);
}

CompositorCanvasView::~CompositorCanvasView() = default;

QWidget* CompositorCanvasView::overlay() const { return overlay_; }

std::vector<QUuid> CompositorCanvasView::frameLayerIDs() const
{
    std::vector<QUuid> ids;
    for (const model::Layer& layer : canvas::shownLayers(model_.timeline(), model_.scrubTime()))
        ids.push_back(layer.id);
    return ids;
}

QRectF CompositorCanvasView::frameBounds(const QUuid& layerID) const
{
    for (const model::Layer& layer : canvas::shownLayers(model_.timeline(), model_.scrubTime())) {
        if (layer.id != layerID)
            continue;
        QRectF frame;
        const QTransform toView = frameToView(layer, model_.scrubTime(), pageRect().size(), pageTransform(), &frame,
                                              nullptr);
        return toView.mapRect(QRectF(QPointF(0, 0), frame.size()));
    }
    return {};
}

QRectF CompositorCanvasView::pageRect() const
{
    return canvas::pageRect(QSizeF(size()), model_.canvasWidth(), model_.canvasHeight());
}

QTransform CompositorCanvasView::pageTransform() const
{
    // Scaled about the view's centre, then panned, as one stack.
    const QRectF page = pageRect();
    const double zoom = canvas::clampZoom(model_.canvasZoomScale());
    const QSizeF pan = model_.canvasPanOffset();
    QTransform transform;
    transform.translate(width() / 2.0 + pan.width(), height() / 2.0 + pan.height());
    transform.scale(zoom, zoom);
    transform.translate(-width() / 2.0 + page.x(), -height() / 2.0 + page.y());
    return transform;
}

QPointF CompositorCanvasView::viewPoint(QPointF fraction) const
{
    const QRectF page = pageRect();
    return pageTransform().map(QPointF(fraction.x() * page.width(), fraction.y() * page.height()));
}

void CompositorCanvasView::setGuides(std::optional<double> x, std::optional<double> y)
{
    if (guideX_ == x && guideY_ == y)
        return;
    guideX_ = x;
    guideY_ = y;
    overlay_->invalidate();
}

void CompositorCanvasView::placeSurface()
{
    const QRectF page = pageRect();
    surface_->setGeometry(pageTransform().mapRect(QRectF(QPointF(0, 0), page.size())).toRect());
}

void CompositorCanvasView::resizeEvent(QResizeEvent*)
{
    placeSurface();
    overlay_->setGeometry(rect());
    overlay_->raise();
    overlay_->invalidateBackdrop();
}

void CompositorCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(roundedPath(QRectF(rect()), 8.0));
    painter.setTransform(pageTransform());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), pageRect().size()), canvas::kPageCornerRadius,
                            canvas::kPageCornerRadius);
}

QMenu* CompositorCanvasView::makeLayerMenu(const model::Layer& layer, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = layer.id;
    const bool enabled = !layer.isLocked;
    menu->ensurePolished();  // the theme's colours for menus come with the polish
    const QColor ink = menu->palette().color(QPalette::Text);
    const auto act = actionOnModel(&model_);
    if (layer.isLocked) {
        QAction* info = menu->addAction(SymbolIcon(Symbol::lock).icon(ink, 14), u"Clip is Locked"_s);
        info->setEnabled(false);
        menu->addSeparator();
    }
    const auto add = [&](const QString& text, std::optional<Symbol> symbol, auto&& body, QMenu* into) {
        QAction* action = symbol ? into->addAction(SymbolIcon(*symbol).icon(ink, 14), text) : into->addAction(text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, act(body));
        return action;
    };
    add(u"Fill Canvas (100%)"_s, std::nullopt, [id](auto& m) { m.fillCanvas(id); }, menu);
    add(u"Fit to Canvas (16:9)"_s, std::nullopt, [id](auto& m) { m.fitLayerToCanvas(id, 16.0 / 9.0); }, menu);
    add(u"Center on Canvas"_s, Symbol::target, [id](auto& m) { m.centerLayer(id); }, menu);
    menu->addSeparator();
    QMenu* ratios = menu->addMenu(u"Aspect Ratio"_s);
    ratios->setEnabled(enabled);
    const std::pair<compositor::StandardAspectRatio, QString> ratioEntries[] = {
        {compositor::StandardAspectRatio::ratio16_9, u"16:9"_s}, {compositor::StandardAspectRatio::ratio4_3, u"4:3"_s},
        {compositor::StandardAspectRatio::ratio1_1, u"1:1"_s},   {compositor::StandardAspectRatio::ratio9_16, u"9:16"_s},
        {compositor::StandardAspectRatio::ratio21_9, u"21:9"_s}};
    for (const auto& [ratio, text] : ratioEntries)
        add(text, std::nullopt, [id, ratio](auto& m) { m.applyAspectRatio(ratio, id); }, ratios);
    QMenu* pip = menu->addMenu(u"Picture-in-Picture (PIP)"_s);
    pip->setEnabled(enabled);
    using compositor::PIPPosition;
    const std::pair<PIPPosition, QString> pipEntries[] = {{PIPPosition::topLeft, u"Top-Left"_s},
                                                          {PIPPosition::topRight, u"Top-Right"_s},
                                                          {PIPPosition::center, u"Center PIP"_s},
                                                          {PIPPosition::bottomLeft, u"Bottom-Left"_s},
                                                          {PIPPosition::bottomRight, u"Bottom-Right"_s},
                                                          {PIPPosition::splitLeft, u"Split Left Half"_s},
                                                          {PIPPosition::splitRight, u"Split Right Half"_s}};
    for (const auto& [position, text] : pipEntries) {
        if (position == PIPPosition::splitLeft)
            pip->addSeparator();
        add(text, std::nullopt, [id, position](auto& m) { m.applyPIPPreset(position, {id}); }, pip);
    }
    menu->addSeparator();
    add(u"Reset Rotation"_s, std::nullopt, [id](auto& m) { m.resetLayerRotation(id); }, menu);
    QAction* remove = menu->addAction(SymbolIcon(Symbol::trash).icon(system_color::red(), 14), u"Delete Clip"_s);
    QObject::connect(remove, &QAction::triggered, menu, act([id](auto& m) { m.removeLayer(id); }));
    return menu;
}

}  // namespace tv::ui

namespace tv::ui {

QMenu* CompositorCanvasView::makeWaypointMenu(const model::Layer& layer, double timeOffset, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = layer.id;
    menu->ensurePolished();  // the theme's colours for menus come with the polish
    const QColor ink = menu->palette().color(QPalette::Text);
    const auto act = actionOnModel(&model_);
    QAction* title = menu->addSection(u"Position Waypoint @ "_s + QString::asprintf("%.2f", timeOffset) + u"s"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(10);
    title->setFont(bold);
    menu->addSeparator();
    if (layer.isLocked) {
        QAction* info = menu->addAction(SymbolIcon(Symbol::lock).icon(ink, 14), u"Clip is Locked"_s);
        info->setEnabled(false);
        return menu;
    }
    const model::KeyframeEasing current =
        canvas::waypointEasing(layer, timeOffset).value_or(model::KeyframeEasing::easeInOut);
    QMenu* easings = menu->addMenu(u"Easing Curve ("_s + model::displayName(current) + u")"_s);
    for (const model::KeyframeEasing easing : model::kAllKeyframeEasings) {
        QAction* action = easings->addAction(model::displayName(easing));
        QObject::connect(action, &QAction::triggered, menu,
                         act([id, easing, timeOffset](auto& m) { m.setKeyframeEasing(id, easing, timeOffset); }));
    }
    if (current == model::KeyframeEasing::bezier) {
        QAction* smooth = menu->addAction(SymbolIcon(Symbol::waveform).icon(ink, 14), u"Smooth Tangents"_s);
        QObject::connect(smooth, &QAction::triggered, menu,
                         act([id, timeOffset](auto& m) { m.smoothPositionKeyframes(id, timeOffset); }));
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(SymbolIcon(Symbol::trash).icon(system_color::red(), 14), u"Delete Keyframe"_s);
    QObject::connect(remove, &QAction::triggered, menu,
                     act([id, timeOffset](auto& m) { m.removePositionKeyframes(id, timeOffset); }));
    return menu;
}

}  // namespace tv::ui
