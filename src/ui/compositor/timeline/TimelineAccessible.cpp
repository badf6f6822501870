/*
 * Gives assistive technology a view of the painted track area. The static factory attaches a
 * `TimelineAccessible` to the area's viewport, and each child query rebuilds the ordered item list
 * from the model, so indexes always follow the current tracks and clips. Each item's
 * `ItemAccessible` is registered once per key and cached in `items_`, so repeated queries for one
 * lane, clip or curve lane return the same interface; the destructor deregisters them all. An
 * `ItemAccessible` keeps only a `QPointer` to the area and the item's ids, and finds its item
 * again on every question.
 */
#include "ui/compositor/timeline/TimelineAccessible.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/compositor/timeline/ClipCurveLane.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackArea.h"

#include <QPointer>

#include <vector>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using compositor::UnfoldedCurveType;

// One child of the track area: a track's lane, a clip or a clip's curve lane.
struct Item {
    enum class Kind { lane, clip, curve };
    Kind kind = Kind::lane;
    QUuid id;  // the track's for a lane, else the clip's
    UnfoldedCurveType curve = UnfoldedCurveType::opacity;

    // Curve lanes add the curve's name to the key, so two open lanes of one clip get distinct keys
    // while sharing the clip's id.
    [[nodiscard]] QString key() const
    {
        const QString text = id.toString(QUuid::WithoutBraces);
        switch (kind) {
        case Kind::lane: return u"track:"_s + text;
        case Kind::clip: return u"clip:"_s + text;
        case Kind::curve: return u"curve:"_s + text + u":"_s + compositor::toString(curve);
        }
        return {};
    }
};

// Tracks in order, each followed by its clips and their open curve lanes.
std::vector<Item> itemsOf(const TimelineTrackArea& area)
{
    std::vector<Item> items;
    // Without a model the list is empty, so `childCount` is 0 and every `child` index is out of
    // range.
    if (!area.model())
        return items;
    // Only clips with unfolded curves are asked for their lanes: finding a
    // clip's bar walks the composition.
    const auto& unfolded = area.model()->unfoldedCurves();
    for (const model::CompositionTrack& track : area.model()->timeline().tracks) {
        items.push_back({Item::Kind::lane, track.id});
        for (const model::Layer& layer : track.layers) {
            items.push_back({Item::Kind::clip, layer.id});
            if (!unfolded.contains(layer.id))
                continue;
            for (const TimelineTrackArea::OpenLane& lane : area.openLanes(layer.id))
                items.push_back({Item::Kind::curve, layer.id, lane.lane->curveType()});
        }
    }
    return items;
}

QString curveName(UnfoldedCurveType curve)
{
    switch (curve) {
    case UnfoldedCurveType::opacity: return u"Opacity Curve"_s;
    case UnfoldedCurveType::volume: return u"Volume Curve"_s;
    case UnfoldedCurveType::animation: return u"Animation Curve"_s;
    }
    return {};
}

// Found again by its ids on every question, so an item that went answers
// as invalid instead of reading freed memory.
class ItemAccessible final : public QAccessibleInterface {
public:
    ItemAccessible(TimelineTrackArea* area, Item item) : area_(area), item_(item) {}

    // A curve item is also invalid once its lane is closed, because `find` checks that the lane is
    // still open.
    [[nodiscard]] bool isValid() const override { return find().track != nullptr; }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return area_ ? QAccessible::queryAccessibleInterface(area_->viewport()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessible::Role role() const override
    {
        switch (item_.kind) {
        case Item::Kind::lane: return QAccessible::Row;
        case Item::Kind::clip: return QAccessible::ListItem;
        case Item::Kind::curve: return QAccessible::Graphic;
        }
        return QAccessible::NoRole;
    }
    [[nodiscard]] QAccessible::State state() const override
    {
        QAccessible::State state;
        // Only clips report selection; lanes and curve lanes return an empty state.
        if (item_.kind == Item::Kind::clip && area_ && area_->model()) {
            state.selectable = true;
            state.selected = area_->model()->selectedLayerIDs().contains(item_.id);
        }
        return state;
    }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override
    {
        const Found found = find();
        if (!found.track)
            return {};
        QRectF content;
        if (item_.kind == Item::Kind::lane) {
            content = area_->laneRect(found.index);
        } else if (item_.kind == Item::Kind::clip) {
            content = area_->clipBarRect(item_.id);
        } else {
            // If no open lane has this curve, `content` stays an empty rectangle at the origin.
            for (const TimelineTrackArea::OpenLane& lane : area_->openLanes(item_.id)) {
                if (lane.lane->curveType() == item_.curve)
                    content = lane.rect;
            }
        }
        // Maps the content corner to the viewport and then to global coordinates; the size is
        // carried over unchanged.
        const QPointF topLeft = area_->viewport()->mapToGlobal(area_->viewportPoint(content.topLeft()));
        // The result is clipped to the square from -100000 to 100000 on each axis.
        return QRectF(topLeft, content.size()).toAlignedRect().intersected(QRect(-100000, -100000, 200000, 200000));
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        const Found found = find();
        // Only Name and Description are answered; every other text kind gets an empty string.
        if (!found.track || (t != QAccessible::Name && t != QAccessible::Description))
            return {};
        if (item_.kind == Item::Kind::lane) {
            if (t == QAccessible::Name)
                return found.track->name;
            const qsizetype clips = found.track->layers.size();
            // Three layers give "3 clips"; one gives the singular form.
            return clips == 1 ? u"1 clip"_s : u"%1 clips"_s.arg(clips);
        }
        // For clip and curve kinds, `find` returns a track only together with its layer, so this
        // pointer is set here.
        const model::Layer& layer = *found.layer;
        if (t == QAccessible::Name)
            return item_.kind == Item::Kind::curve ? curveName(item_.curve)
                                                   : (layer.title.isEmpty() ? layer.source.name : layer.title);
        // The track name, then the layer's timeline in and out times, each formatted by `readout`
        // with two decimals and " s".
        const QString place = u"%1, %2 to %3"_s.arg(found.track->name, readout(layer.timelineIn, "%.2f s"),
                                                     readout(layer.timelineOut, "%.2f s"));
        if (item_.kind == Item::Kind::curve)
            return (layer.title.isEmpty() ? layer.source.name : layer.title) + u", "_s + place;
        return place;
    }

private:
    struct Found {
        const model::CompositionTrack* track = nullptr;
        qsizetype index = -1;
        const model::Layer* layer = nullptr;
    };
    // A lane matches by track id only. A clip or curve lane matches its layer id in any track, and
    // a curve lane additionally needs an open lane of its curve type. Any miss returns an empty
    // `Found`, which `isValid` and the other queries treat as gone.
    [[nodiscard]] Found find() const
    {
        if (!area_ || !area_->model())
            return {};
        const auto& tracks = area_->model()->timeline().tracks;
        for (qsizetype i = 0; i < static_cast<qsizetype>(tracks.size()); ++i) {
            const model::CompositionTrack& track = tracks[static_cast<size_t>(i)];
            if (item_.kind == Item::Kind::lane) {
                if (track.id == item_.id)
                    return {&track, i, nullptr};
                continue;
            }
            for (const model::Layer& layer : track.layers) {
                if (layer.id != item_.id)
                    continue;
                if (item_.kind == Item::Kind::curve) {
                    bool open = false;
                    for (const TimelineTrackArea::OpenLane& lane : area_->openLanes(layer.id))
                        open = open || lane.lane->curveType() == item_.curve;
                    if (!open)
                        return {};
                }
                return {&track, i, &layer};
            }
        }
        return {};
    }

    // Becomes null when the area is destroyed, so `find` returns an empty `Found` instead of
    // touching it.
    QPointer<TimelineTrackArea> area_;
    Item item_;
};

}  // namespace

TimelineAccessible::TimelineAccessible(QWidget* viewport, TimelineTrackArea* area)
    : QAccessibleWidget(viewport, QAccessible::List, u"Compositor Timeline"_s), area_(area)
{
}

TimelineAccessible::~TimelineAccessible()
{
    // Deregistering deletes each cached interface, including those whose items have since gone.
    for (const QAccessible::Id id : std::as_const(items_))
        QAccessible::deleteAccessibleInterface(id);
}

int TimelineAccessible::childCount() const
{
    return static_cast<int>(itemsOf(*area_).size());
}

QAccessibleInterface* TimelineAccessible::child(int index) const
{
    const std::vector<Item> items = itemsOf(*area_);
    if (index < 0 || index >= static_cast<int>(items.size()))
        return nullptr;
    const Item& item = items[static_cast<size_t>(index)];
    const QString key = item.key();
    auto found = items_.find(key);
    // Entries are never removed before the destructor, so an item that comes back under the same
    // key gets its old interface back.
    if (found == items_.end())
        found = items_.insert(key, QAccessible::registerAccessibleInterface(new ItemAccessible(area_, item)));
    return QAccessible::accessibleInterface(*found);
}

int TimelineAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Finds the index by matching cached interfaces against the current list; a child not
    // registered under a current key gives -1.
    const std::vector<Item> items = itemsOf(*area_);
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const auto found = items_.find(items[static_cast<size_t>(i)].key());
        if (found != items_.end() && QAccessible::accessibleInterface(*found) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* TimelineAccessible::childAt(int x, int y) const
{
    // The screen point is mapped into viewport coordinates before the area is hit-tested.
    const QPoint local = area_->viewport()->mapFromGlobal(QPoint(x, y));
    const std::vector<Item> items = itemsOf(*area_);
    const auto indexOf = [&](Item::Kind kind, const QUuid& id, std::optional<UnfoldedCurveType> curve) {
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const Item& item = items[static_cast<size_t>(i)];
            if (item.kind == kind && item.id == id && (!curve || item.curve == *curve))
                return i;
        }
        return -1;
    };
    QUuid layerID;
    // The part under the point picks the kind. For a curve lane, the open lane whose rectangle
    // holds the point is used, and the last match wins. Any other clip part means the clip itself,
    // and no clip means the track lane whose rectangle holds the point.
    const ClipPart part = area_->clipPartAt(local, &layerID);
    int index = -1;
    if (part == ClipPart::curveLane) {
        const QPointF content = area_->contentPoint(local);
        for (const TimelineTrackArea::OpenLane& lane : area_->openLanes(layerID)) {
            if (lane.rect.contains(content))
                index = indexOf(Item::Kind::curve, layerID, lane.lane->curveType());
        }
    } else if (part != ClipPart::none) {
        index = indexOf(Item::Kind::clip, layerID, std::nullopt);
    } else {
        const QPointF content = area_->contentPoint(local);
        const auto& tracks = area_->model()->timeline().tracks;
        for (qsizetype i = 0; i < static_cast<qsizetype>(tracks.size()); ++i) {
            if (area_->laneRect(i).contains(content))
                index = indexOf(Item::Kind::lane, tracks[static_cast<size_t>(i)].id, std::nullopt);
        }
    }
    // Goes through `child`, so an item hit here for the first time is registered and cached.
    return index < 0 ? nullptr : child(index);
}

QAccessibleInterface* TimelineAccessible::factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* area = widget ? qobject_cast<TimelineTrackArea*>(widget->parentWidget()) : nullptr;
    // Only a widget that is the viewport of a `TimelineTrackArea` parent gets an interface; any
    // other object yields null.
    if (area && area->viewport() == widget)
        return new TimelineAccessible(widget, area);
    return nullptr;
}

}  // namespace tv::ui::timeline
