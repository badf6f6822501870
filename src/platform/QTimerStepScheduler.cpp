#include "platform/QTimerStepScheduler.h"

#include <QTimer>

#include <algorithm>

namespace tv::platform {

void QTimerStepScheduler::schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step)
{
    if (!context || !step)
        return;
    const auto milliseconds =
        std::max(std::chrono::round<std::chrono::milliseconds>(delay), std::chrono::milliseconds(0));
    // A single shot with a context object is dropped when the context goes.
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, context, std::move(step));
}

}  // namespace tv::platform
