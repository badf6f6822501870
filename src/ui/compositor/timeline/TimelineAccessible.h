#pragma once
// What assistive technology reads of the painted track area: its clips as
// children, each named by its title, track and times. Main thread only.

#include <QAccessibleWidget>
#include <QHash>
#include <QUuid>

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
    mutable QHash<QUuid, QAccessible::Id> clips_;
};

}  // namespace tv::ui::timeline
