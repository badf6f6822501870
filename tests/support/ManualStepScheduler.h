#pragma once
// A StepScheduler for tests: nothing runs until the test moves the clock
// on; then every due step runs in due order (ties in scheduling order), with
// now() at its due time, so seconds-long waits pass at once and in order.
// Main thread only.

#include "platform/StepScheduler.h"

#include <QObject>
#include <QPointer>
#include <QtGlobal>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <utility>

namespace tv::test {

// Steps run when the test moves the clock on, in due order.
class ManualStepScheduler final : public platform::StepScheduler {
public:
    void schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> step) override
    {
        pending_.emplace(std::make_pair(now_ + delay, next_++), Entry{context, std::move(step)});
    }

    // Runs every step due up to now + `by`, including those that the steps
    // schedule on the way, with the clock at each one's due time.
    void advance(std::chrono::nanoseconds by)
    {
        const auto until = now_ + by;
        while (!pending_.empty() && pending_.begin()->first.first <= until) {
            auto node = pending_.extract(pending_.begin());
            now_ = node.key().first;
            if (node.mapped().context)
                node.mapped().step();
        }
        now_ = until;
    }
    void runDue() { advance(std::chrono::nanoseconds(0)); }

    [[nodiscard]] std::chrono::nanoseconds now() const { return now_; }
    [[nodiscard]] size_t pendingCount() const { return pending_.size(); }

private:
    struct Entry {
        QPointer<QObject> context;
        std::function<void()> step;
    };
    std::chrono::nanoseconds now_{0};
    quint64 next_ = 0;
    std::map<std::pair<std::chrono::nanoseconds, quint64>, Entry> pending_;
};

}  // namespace tv::test
