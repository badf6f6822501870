/*
 * Wires the stage canvas from two children: a MonitorPictureSurface that shows the page and lets
 * the mouse through, and an Overlay covering the whole view that takes every pointer event. The
 * overlay hit-tests the layers shown at the scrub time, hands presses, moves and releases to
 * CanvasDragGesture, paints through CanvasOverlayPainter and turns Ctrl+wheel and pinch into zoom
 * on the shared view state. A single page transform, made from pageRect, the clamped zoom and the
 * pan, places the surface, paints the black page and feeds the overlay scene, which keeps the
 * three aligned. Model and view-state signals either only invalidate the overlay or lay out the
 * surface and backdrop again.
 */
#include "ui/compositor/canvas/CompositorCanvasView.h"

#include "app/SettingsManager.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "platform/QTimerStepScheduler.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/canvas/CanvasAccessible.h"
#include "ui/compositor/canvas/CanvasDragGesture.h"
#include "ui/compositor/canvas/CanvasMenus.h"
#include "ui/compositor/canvas/CanvasOverlayGeometry.h"
#include "ui/compositor/canvas/CanvasOverlayPainter.h"
#include "ui/compositor/canvas/CanvasRules.h"
#include "ui/compositor/canvas/CanvasWarpPreviews.h"
#include "ui/compositor/canvas/MotionPathRules.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

// The overlay routes the pointer: hit tests through the overlay geometry,
// drags to the gesture, paints to the painter, menus and zoom to the model.
class CompositorCanvasView::Overlay final : public QWidget {
public:
    // Members are built in declaration order, so warps_ exists before the painter takes it; both
    // the warp-arrival and the gesture's step callbacks only invalidate, and the gesture reports
    // its guides through the view's setGuides.
    explicit Overlay(CompositorCanvasView& view)
        : QWidget(&view),
          view_(view),
          warps_(view.options_.warpRenderer, view.options_.warpPreviews, view.options_.warpPool,
                 [this] { invalidate(); }),
          painter_(view, *this, view.options_.settings, warps_),
          gesture_(
              view, *this, *view.steps_, [this] { invalidate(); },
              [&view](std::optional<double> x, std::optional<double> y) { view.setGuides(x, y); })
    {
        // Named before anything asks for its accessible face (the name
        // below already may), so the canvas's factory knows it.
        setObjectName(QLatin1StringView(kCanvasOverlayName));
        // With mouse tracking off, move events arrive only while a button is held; click focus
        // lets a press give the overlay keyboard focus.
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
        // markStale yields the region it marked; when it is empty nothing visible changed and no
        // repaint is asked for.
        const QRegion touched = painter_.markStale();
        if (!touched.isEmpty())
            update(touched);
    }
    // The page moved, resized or restyled: its grid and badge too.
    void invalidateBackdrop()
    {
        // The backdrop is dropped before invalidating, so the region marked next is painted over a
        // freshly built grid and badge.
        painter_.dropBackdrop();
        invalidate();
    }

protected:
    void paintEvent(QPaintEvent* event) override { painter_.paint(event->region(), gesture_.handle()); }
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Recomputed at every call from the timeline and the scrub time, so each hit test sees the
    // layers as they are now.
    [[nodiscard]] std::vector<model::Layer> layers() const
    {
        return canvas::shownLayers(view_.model_.timeline(), view_.model_.scrubTime());
    }
    bool pinch(QNativeGestureEvent* gesture);

    CompositorCanvasView& view_;
    // Declared before the painter and the gesture, which hold on to it.
    CanvasWarpPreviews warps_;
    CanvasOverlayPainter painter_;
    CanvasDragGesture gesture_;
    // Empty until a pinch's first zoom event; then the zoom the pinch began at, with pinchFactor_
    // the product of its steps since.
    std::optional<double> pinchStart_;
    double pinchFactor_ = 1.0;
};

void CompositorCanvasView::Overlay::mousePressEvent(QMouseEvent* event)
{
    // Buttons other than the left are ignored so they reach the parent; a right click's menu comes
    // separately through contextMenuEvent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const std::vector<model::Layer> shown = layers();
    // Hit testing runs only here; moves and the release pass the gesture just the pointer
    // position.
    gesture_.press(canvas::hitTest(view_.overlayScene(), event->position(), shown), event->position());
    event->accept();
}

void CompositorCanvasView::Overlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only a left double click on a waypoint handle is its own gesture; any other double click is
    // replayed as a press, so the second click of a quick pair still starts a drag on a frame.
    const canvas::OverlayHit hit = event->button() == Qt::LeftButton
        ? canvas::hitMotionPath(view_.overlayScene(), event->position())
        : canvas::OverlayHit{};
    if (hit.gesture != canvas::Gesture::waypoint) {
        mousePressEvent(event);
        return;
    }
    // The double click takes the place of the single click it began with.
    gesture_.doubleClickWaypoint(hit);
    event->accept();
}

void CompositorCanvasView::Overlay::mouseMoveEvent(QMouseEvent* event)
{
    // Moves without an active gesture are dropped.
    if (!gesture_.isActive())
        return;
    gesture_.move(event->position());
}

void CompositorCanvasView::Overlay::mouseReleaseEvent(QMouseEvent* event)
{
    // A release of another button, or one after a press that began no gesture, changes nothing.
    if (event->button() != Qt::LeftButton || !gesture_.isActive())
        return;
    gesture_.release(event->position());
    invalidate();
}

void CompositorCanvasView::Overlay::wheelEvent(QWheelEvent* event)
{
    // Without Ctrl, or with a purely horizontal wheel, the event is ignored and goes to the
    // parent; with Ctrl one 120-eighth notch at zoom 1.0 gives 1.1.
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    view_.viewState_.setCanvasZoomScale(canvas::wheelZoom(view_.viewState_.canvasZoomScale(), event->angleDelta().y()));
    event->accept();
}

bool CompositorCanvasView::Overlay::event(QEvent* event)
{
    // The tooltip comes from a fresh hit test at the help position; an empty text hides any tip
    // already up, and returning true keeps QWidget from showing its own.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::vector<model::Layer> shown = layers();
        const QString text = canvas::toolTip(canvas::hitTest(view_.overlayScene(), help->pos(), shown));
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    // Native gestures that are not part of a pinch fall through to QWidget.
    if (event->type() == QEvent::NativeGesture && pinch(static_cast<QNativeGestureEvent*>(event)))
        return true;
    return QWidget::event(event);
}

// A pinch zooms from the scale it began at; false: not a pinch's event.
bool CompositorCanvasView::Overlay::pinch(QNativeGestureEvent* gesture)
{
    // Zoom is the start zoom times the running factor, clamped: from 1.0, steps of 0.1 and 0.1
    // give 1.1 × 1.1 = 1.21. Since the factor keeps growing past the clamp, pinching beyond 4.0
    // and back holds 4.0 until the factor falls under it again.
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        pinchStart_.reset();
        pinchFactor_ = 1.0;
        return true;
    case Qt::ZoomNativeGesture:
        // The start is read at the first zoom step rather than at Begin, so it is the zoom as it
        // stands when the pinch actually moves.
        if (!pinchStart_) {
            pinchStart_ = view_.viewState_.canvasZoomScale();
            pinchFactor_ = 1.0;
        }
        pinchFactor_ *= 1.0 + gesture->value();
        view_.viewState_.setCanvasZoomScale(canvas::clampZoom(*pinchStart_ * pinchFactor_));
        return true;
    case Qt::EndNativeGesture:
        pinchStart_.reset();
        pinchFactor_ = 1.0;
        return true;
    default: return false;
    }
}

void CompositorCanvasView::Overlay::contextMenuEvent(QContextMenuEvent* event)
{
    const std::vector<model::Layer> shown = layers();
    const canvas::OverlayHit hit = canvas::hitTest(view_.overlayScene(), event->pos(), shown);
    // Empty page has no menu; the event goes on to the parent.
    if (!hit.layer) {
        event->ignore();
        return;
    }
    QMenu* menu = hit.gesture == canvas::Gesture::waypoint ? view_.makeWaypointMenu(*hit.layer, hit.timeOffset, this)
                                                           : view_.makeLayerMenu(*hit.layer, this);
    // The menu deletes itself on close; its parent, the overlay, deletes it otherwise.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------

CompositorCanvasView::CompositorCanvasView(Options options, CompositorViewState& viewState, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), model_(viewState.editor()), viewState_(viewState)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
    // steps_ points at the injected scheduler or at the view's own, and must be set before the
    // overlay is built, since its gesture takes *steps_.
    if (!options_.steps)
        ownSteps_ = std::make_unique<platform::QTimerStepScheduler>();
    steps_ = options_.steps ? options_.steps : ownSteps_.get();
    surface_ = new MonitorPictureSurface(options_.surface, this);
    // Mouse events over the surface go to the widget beneath it, and the overlay covers it anyway.
    surface_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Installed before the overlay is created, which names itself first thing for this hook.
    installCanvasAccessibility();
    overlay_ = new Overlay(*this);
    // Content changes only repaint the overlay; zoom, pan, canvas size and theme move the page, so
    // the surface is placed again, the view's black page repainted and the backdrop rebuilt.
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
    connect(&viewState_, &CompositorViewState::canvasZoomScaleChanged, this, relayout);
    connect(&viewState_, &CompositorViewState::canvasPanOffsetChanged, this, relayout);
    // The canvas size and the theme arrive with objectWillChange, before the change.
    connect(&model_, &Model::objectWillChange, this, relayout, Qt::QueuedConnection);
    if (options_.settings)
        connect(options_.settings, &app::SettingsManager::appThemeChanged, this, relayout);
}

CompositorCanvasView::~CompositorCanvasView() = default;

QWidget* CompositorCanvasView::overlay() const { return overlay_; }

canvas::OverlayScene CompositorCanvasView::overlayScene() const
{
    canvas::OverlayScene scene;
    // The scene's page is the unzoomed page size; zoom and pan live only in pageToView.
    scene.page = pageRect().size();
    scene.pageToView = pageTransform();
    scene.time = model_.scrubTime();
    scene.selectedLayerID = model_.selectedLayerID();
    const model::Layer* selected = model_.selectedLayer();
    // The motion path is drawn only for the selected layer, and only when the rules allow it.
    scene.motionPathLayer = selected && canvas::showsMotionPath(*selected) ? selected : nullptr;
    return scene;
}

std::vector<QUuid> CompositorCanvasView::frameLayerIDs() const
{
    std::vector<QUuid> ids;
    // Ids come in shownLayers' order, back to front.
    for (const model::Layer& layer : canvas::shownLayers(model_.timeline(), model_.scrubTime()))
        ids.push_back(layer.id);
    return ids;
}

QRectF CompositorCanvasView::frameBounds(const QUuid& layerID) const
{
    // Searched among the layers shown at the scrub time, so a layer outside it gets the empty
    // rectangle.
    for (const model::Layer& layer : canvas::shownLayers(model_.timeline(), model_.scrubTime())) {
        if (layer.id == layerID)
            return canvas::frameBounds(overlayScene(), layer);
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
    // In an 800×600 view with the page at (100, 50), zoom 2 and no pan, page point (0, 0) goes to
    // (-300, -250), then (-600, -500), then (-200, -200): 300 and 250 from the centre, doubled. A
    // stored zoom beyond the limits is drawn at the limit.
    const double zoom = canvas::clampZoom(viewState_.canvasZoomScale());
    const QSizeF pan = viewState_.canvasPanOffset();
    QTransform transform;
    transform.translate(width() / 2.0 + pan.width(), height() / 2.0 + pan.height());
    transform.scale(zoom, zoom);
    transform.translate(-width() / 2.0 + page.x(), -height() / 2.0 + page.y());
    return transform;
}

QPointF CompositorCanvasView::viewPoint(QPointF fraction) const
{
    // A fraction times the page size gives page points: (0.5, 0.5) is the page's centre.
    const QRectF page = pageRect();
    return pageTransform().map(QPointF(fraction.x() * page.width(), fraction.y() * page.height()));
}

void CompositorCanvasView::setGuides(std::optional<double> x, std::optional<double> y)
{
    // Unchanged guides do not invalidate, so a drag resting on a guide adds no repaints.
    if (guideX_ == x && guideY_ == y)
        return;
    guideX_ = x;
    guideY_ = y;
    overlay_->invalidate();
}

void CompositorCanvasView::placeSurface()
{
    const QRectF page = pageRect();
    // The mapped page is rounded to whole pixels for the widget geometry.
    surface_->setGeometry(pageTransform().mapRect(QRectF(QPointF(0, 0), page.size())).toRect());
}

void CompositorCanvasView::resizeEvent(QResizeEvent*)
{
    placeSurface();
    // The overlay spans the whole view and is raised above the surface, so it takes the pointer
    // everywhere, off the page too.
    overlay_->setGeometry(rect());
    overlay_->raise();
    overlay_->invalidateBackdrop();
}

void CompositorCanvasView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The view is clipped to rounded corners, and the black page is painted under the page
    // transform, so it sits where the surface is placed.
    clip.addRoundedRect(QRectF(rect()), 8.0, 8.0);
    painter.setClipPath(clip);
    painter.setTransform(pageTransform());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(QPointF(0, 0), pageRect().size()), canvas::kPageCornerRadius,
                            canvas::kPageCornerRadius);
}

// Built anew from the model and the layer as passed, for each opening.
QMenu* CompositorCanvasView::makeLayerMenu(const model::Layer& layer, QWidget* parent)
{
    return makeCanvasLayerMenu(model_, layer, parent);
}

QMenu* CompositorCanvasView::makeWaypointMenu(const model::Layer& layer, double timeOffset, QWidget* parent)
{
    return makeCanvasWaypointMenu(model_, layer, timeOffset, parent);
}

}  // namespace tv::ui
