/*
 * Coalesces refresh requests into one queued call: request marks pending and posts a lambda
 * holding the shared cell, and the lambda clears pending before it runs. The destructor nulls the
 * cell's owner, so a call still queued finds it gone and returns.
 */
#include "ui/common/CoalescedRefresh.h"

#include <QMetaObject>
#include <QObject>

namespace tv::ui {

struct CoalescedRefresh::Cell {
    CoalescedRefresh* owner;  // null once the owner is gone
    std::function<void()> run;
};

CoalescedRefresh::CoalescedRefresh(QObject* context, std::function<void()> run)
    : context_(context), cell_(std::make_shared<Cell>(Cell{this, std::move(run)}))
{
}

CoalescedRefresh::~CoalescedRefresh()
{
    cell_->owner = nullptr;
    pending_ = true;
}

void CoalescedRefresh::request()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        context_,
        [cell = cell_] {
            if (!cell->owner)
                return;
            cell->owner->pending_ = false;
            cell->run();
        },
        Qt::QueuedConnection);
}

}  // namespace tv::ui
