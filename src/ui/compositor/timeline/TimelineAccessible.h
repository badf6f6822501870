#pragma once
// What assistive technology reads of the painted track area: each track's
// lane, its clips and their open curve lanes as children, in that order.
// A lane is named by its track and tells its clip count; a clip by its
// title, and a curve lane by its curve, both told their track and times.
// Main thread only.

#include <QAccessibleWidget>
#include <QHash>
#include <QString>

namespace tv::ui::timeline {

class TimelineTrackArea;

class TimelineAccessible final : public QAccessibleWidget {
public:
    TimelineAccessible(QWidget* viewport, TimelineTrackArea* area);
    ~TimelineAccessible() override;

    [[nodiscard]] int childCount() const override;
    [[nodiscard]] QAccessibleInterface* child(int index) const override;
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* child) const override;
    [[nodiscard]] QAccessibleInterface* childAt(int x, int y) const override;

    // Made on first use of a viewport: the area's viewport gets this face.
    static QAccessibleInterface* factory(const QString& className, QObject* object);

private:
    TimelineTrackArea* area_;
    // By the item's key ("track:", "clip:" or "curve:" and ids).
    mutable QHash<QString, QAccessible::Id> items_;
};

}  // namespace tv::ui::timeline
