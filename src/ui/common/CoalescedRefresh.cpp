#include "ui/common/CoalescedRefresh.h"

#include <QMetaObject>
#include <QObject>

namespace tv::ui {

struct CoalescedRefresh::State {
    std::function<void()> run;
    bool pending = false;
};

CoalescedRefresh::CoalescedRefresh(QObject* context, std::function<void()> run)
    : context_(context), state_(std::make_shared<State>(State{std::move(run), false}))
{
}

CoalescedRefresh::~CoalescedRefresh() = default;

void CoalescedRefresh::request()
{
    if (state_->pending)
        return;
    state_->pending = true;
    QMetaObject::invokeMethod(
        context_,
        [weak = std::weak_ptr<State>(state_)] {
            // Held for the call: a refresh that destroys its own view
            // leaves this state alive until it returns.
            const std::shared_ptr<State> state = weak.lock();
            if (!state)
                return;
            state->pending = false;
            state->run();
        },
        Qt::QueuedConnection);
}

bool CoalescedRefresh::isPending() const { return state_->pending; }

}  // namespace tv::ui
