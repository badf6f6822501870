#pragma once
// ParallelFor: runs fn(0) .. fn(count - 1) on the calling thread and on up to
// `helpers` threads of `pool`, returning when every index has run. The
// calling thread takes indices itself, so the call finishes even when the
// pool is busy with other work. Any thread; fn must be safe to call
// concurrently for distinct indices.

#include <QThreadPool>

#include <functional>

namespace tv::media {

void parallelFor(QThreadPool* pool, int helpers, int count, const std::function<void(int)>& fn);

}  // namespace tv::media
