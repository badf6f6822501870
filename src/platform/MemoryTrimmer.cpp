/*
 * Runs malloc_trim on a serial queue of its own, once straight away and then on a repeating timer,
 * and counts every trim in one process-wide atomic shared by all trimmers.
 */
#include "platform/MemoryTrimmer.h"

#include "platform/SerialQueue.h"

#include <malloc.h>

#include <atomic>

namespace tv::platform {

namespace {

constexpr char kQueueLabel[] = "com.tessaro.memoryTrim";

std::atomic<std::uint64_t> trims{0};

}  // namespace

MemoryTrimmer::MemoryTrimmer(std::chrono::milliseconds interval)
    : queue_(std::make_unique<SerialQueue>(QString::fromLatin1(kQueueLabel), SerialQueue::Priority::utility))
{
    queue_->async([] { (void)trimNow(); });
    timer_ = queue_->startTimer(interval, [] { (void)trimNow(); });
}

MemoryTrimmer::~MemoryTrimmer()
{
    // The timer is cancelled before the queue goes, so no further trim is scheduled on it.
    queue_->cancelTimer(timer_);
    queue_.reset();
}

std::uint64_t MemoryTrimmer::processTrims() { return trims.load(std::memory_order_relaxed); }

bool MemoryTrimmer::trimNow()
{
    // 0: keep no padding at the top of the main heap either.
    const bool released = malloc_trim(0) == 1;
    trims.fetch_add(1, std::memory_order_relaxed);
    return released;
}

}  // namespace tv::platform
