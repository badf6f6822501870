/*
 * Exposes the stage canvas overlay to assistive technology. A factory recognises the overlay by
 * its object name and its parent view and wraps it as a canvas, and each frame the view shows
 * becomes a child of it. Children are made the first time they are asked for, registered with
 * QAccessible and cached by layer id, so one layer keeps one interface id until the canvas
 * interface deletes them all. The canvas and each frame hold the view by QPointer and look the
 * layer up again on every call, so a closed view or a removed layer gives empty answers.
 */
#include "ui/compositor/canvas/CanvasAccessible.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/compositor/canvas/CanvasOverlayGeometry.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

// A finite value such as 1.5 reads "1.50 s"; infinity or NaN reads "--".
QString frameSeconds(double value) { return std::isfinite(value) ? QString::asprintf("%.2f s", value) : u"--"_s; }

// One frame, found again by id on every question: a layer that went
// answers as invalid instead of reading freed memory.
class FrameAccessible final : public QAccessibleInterface {
public:
    FrameAccessible(CompositorCanvasView* view, QUuid layerID) : view_(view), layerID_(layerID) {}

    // A frame stays valid only while its view exists and the model still finds its layer.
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
        // All selected layers report selected, while only the model's single selected layer
        // reports focused.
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
        // Frame bounds are in overlay coordinates and are moved to screen coordinates. The result
        // is cut to a square of ±100000 px around the origin, which keeps the integer rectangle
        // bounded when a frame lies far off screen.
        return QRectF(view_->overlay()->mapToGlobal(bounds.topLeft()), bounds.size())
            .toAlignedRect()
            .intersected(QRect(-100000, -100000, 200000, 200000));
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        if (!view_)
            return {};
        // Every track is searched for the id. A layer no longer in the timeline, and any text kind
        // other than the name and the description, gives an empty string. A description reads like
        // "Track 1, 2.00 s to 5.50 s".
        for (const model::CompositionTrack& track : view_->model().timeline().tracks) {
            for (const model::Layer& layer : track.layers) {
                if (layer.id != layerID_)
                    continue;
                if (t == QAccessible::Name)
                    return canvas::frameTitle(layer);
                if (t == QAccessible::Description)
                    return u"%1, %2 to %3"_s.arg(track.name, frameSeconds(layer.timelineIn),
                                                 frameSeconds(layer.timelineOut));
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
        // Each registered child interface is deleted together with the canvas interface.
        for (const QAccessible::Id id : std::as_const(frames_))
            QAccessible::deleteAccessibleInterface(id);
    }

    [[nodiscard]] int childCount() const override
    {
        // The count is read from the view on each call, so it follows frames as they appear and
        // go.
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
        // Only children that child() has already made can be found; a frame never asked for
        // returns -1.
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
        // The global point is mapped into overlay coordinates, the same space that frameBounds
        // uses.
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
        // Any other object gets null, so other factories and Qt's default handling still apply to
        // it.
        auto* widget = qobject_cast<QWidget*>(object);
        auto* view = widget ? qobject_cast<CompositorCanvasView*>(widget->parentWidget()) : nullptr;
        if (view && widget->objectName() == QLatin1StringView(kCanvasOverlayName))
            return new CanvasAccessible(widget, view);
        return nullptr;
    }

private:
    QPointer<CompositorCanvasView> view_;
    mutable QHash<QUuid, QAccessible::Id> frames_;
};

}  // namespace

void installCanvasAccessibility()
{
    // The function-local static runs its initialiser only once, even when callers race, so the
    // factory is installed a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&CanvasAccessible::factory);
        return true;
    }();
    (void)installed;
}

}  // namespace tv::ui
