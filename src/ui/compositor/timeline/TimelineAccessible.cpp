#include "ui/compositor/timeline/TimelineAccessible.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/compositor/timeline/TimelineRules.h"
#include "ui/compositor/timeline/TimelineTrackArea.h"

#include <QPointer>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;

// One clip: found again by id on every question, so a clip that went
// answers as invalid instead of reading freed memory.
class ClipAccessible final : public QAccessibleInterface {
public:
    ClipAccessible(TimelineTrackArea* area, QUuid layerID) : area_(area), layerID_(layerID) {}

    [[nodiscard]] bool isValid() const override { return area_ && find() != nullptr; }
    [[nodiscard]] QObject* object() const override { return nullptr; }
    [[nodiscard]] QAccessibleInterface* parent() const override
    {
        return area_ ? QAccessible::queryAccessibleInterface(area_->viewport()) : nullptr;
    }
    [[nodiscard]] QAccessibleInterface* child(int) const override { return nullptr; }
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    [[nodiscard]] QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    [[nodiscard]] QAccessible::Role role() const override { return QAccessible::ListItem; }
    [[nodiscard]] QAccessible::State state() const override { return {}; }
    void setText(QAccessible::Text, const QString&) override {}
    [[nodiscard]] QRect rect() const override
    {
        if (!area_)
            return {};
        const QRectF bar = area_->clipBarRect(layerID_);
        const QPointF topLeft = area_->viewport()->mapToGlobal(area_->viewportPoint(bar.topLeft()));
        return QRectF(topLeft, bar.size()).toAlignedRect().intersected(QRect(-100000, -100000, 200000, 200000));
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override
    {
        const auto* found = find();
        if (!found || (t != QAccessible::Name && t != QAccessible::Description))
            return {};
        const model::Layer& layer = *found->second;
        const QString title = layer.title.isEmpty() ? layer.source.name : layer.title;
        return u"%1, %2, %3 to %4"_s.arg(title, found->first->name, readout(layer.timelineIn, "%.2f s"),
                                        readout(layer.timelineOut, "%.2f s"));
    }

private:
    using Found = std::pair<const model::CompositionTrack*, const model::Layer*>;
    [[nodiscard]] const Found* find() const
    {
        found_ = {};
        if (!area_ || !area_->model())
            return nullptr;
        for (const model::CompositionTrack& track : area_->model()->timeline().tracks) {
            for (const model::Layer& layer : track.layers) {
                if (layer.id == layerID_) {
                    found_ = {&track, &layer};
                    return &found_;
                }
            }
        }
        return nullptr;
    }

    QPointer<TimelineTrackArea> area_;
    QUuid layerID_;
    mutable Found found_{};
};

std::vector<QUuid> clipIDs(const TimelineTrackArea& area)
{
    std::vector<QUuid> ids;
    for (const model::CompositionTrack& track : area.model()->timeline().tracks) {
        for (const model::Layer& layer : track.layers)
            ids.push_back(layer.id);
    }
    return ids;
}

}  // namespace

TimelineAccessible::TimelineAccessible(QWidget* viewport, TimelineTrackArea* area)
    : QAccessibleWidget(viewport, QAccessible::List, u"Compositor Timeline"_s), area_(area)
{
}

TimelineAccessible::~TimelineAccessible()
{
    for (const QAccessible::Id id : std::as_const(clips_))
        QAccessible::deleteAccessibleInterface(id);
}

int TimelineAccessible::childCount() const
{
    return static_cast<int>(clipIDs(*area_).size());
}

QAccessibleInterface* TimelineAccessible::child(int index) const
{
    const std::vector<QUuid> ids = clipIDs(*area_);
    if (index < 0 || index >= static_cast<int>(ids.size()))
        return nullptr;
    const QUuid& id = ids[static_cast<size_t>(index)];
    auto found = clips_.find(id);
    if (found == clips_.end())
        found = clips_.insert(id, QAccessible::registerAccessibleInterface(new ClipAccessible(area_, id)));
    return QAccessible::accessibleInterface(*found);
}

int TimelineAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    const std::vector<QUuid> ids = clipIDs(*area_);
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
        const auto found = clips_.find(ids[static_cast<size_t>(i)]);
        if (found != clips_.end() && QAccessible::accessibleInterface(*found) == child)
            return i;
    }
    return -1;
}

QAccessibleInterface* TimelineAccessible::childAt(int x, int y) const
{
    const QPoint local = area_->viewport()->mapFromGlobal(QPoint(x, y));
    QUuid layerID;
    if (area_->clipPartAt(local, &layerID) == ClipPart::none)
        return nullptr;
    const std::vector<QUuid> ids = clipIDs(*area_);
    const auto at = std::find(ids.begin(), ids.end(), layerID);
    return at == ids.end() ? nullptr : child(static_cast<int>(at - ids.begin()));
}

QAccessibleInterface* TimelineAccessible::factory(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    auto* area = widget ? qobject_cast<TimelineTrackArea*>(widget->parentWidget()) : nullptr;
    if (area && area->viewport() == widget)
        return new TimelineAccessible(widget, area);
    return nullptr;
}

}  // namespace tv::ui::timeline
