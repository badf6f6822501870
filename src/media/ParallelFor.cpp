#include "media/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace tv::media {

namespace {

// Shared with helper tasks that may start only after the call has returned:
// such late helpers find no index left and touch nothing but this state.
struct ParallelForState {
    explicit ParallelForState(int count, std::function<void(int)> fn) : count(count), fn(std::move(fn)) {}

    const int count;
    const std::function<void(int)> fn;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable finished;
    int done = 0;  // guarded by mutex

    void work()
    {
        int completed = 0;
        for (int index = next.fetch_add(1); index < count; index = next.fetch_add(1)) {
            fn(index);
            ++completed;
        }
        if (completed == 0)
            return;
        std::lock_guard lock(mutex);
        done += completed;
        if (done == count)
            finished.notify_all();
    }
};

}  // namespace

void parallelFor(QThreadPool* pool, int helpers, int count, const std::function<void(int)>& fn)
{
    if (count <= 0)
        return;
    if (pool == nullptr || helpers <= 0 || count == 1) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    auto state = std::make_shared<ParallelForState>(count, fn);
    const int started = std::min(helpers, count - 1);
    for (int i = 0; i < started; ++i)
        pool->start([state] { state->work(); });
    state->work();
    std::unique_lock lock(state->mutex);
    state->finished.wait(lock, [&] { return state->done == state->count; });
}

}  // namespace tv::media
