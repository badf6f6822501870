#pragma once
// GpuCommandBuffer: an ordered list of GPU jobs that run together on the GPU
// thread once committed, and a completion that says whether they all
// succeeded. A job fails by returning a failure (for instance an incomplete
// framebuffer) or by leaving a GL error behind; the first failure stops the
// buffer, and its text, prefixed with the job's label, becomes the buffer's
// error. Completed handlers then run on the GPU thread, in the order they
// were added, exactly once, whatever the outcome.
//
// Threads: encode, addCompletedHandler and commit from the thread that built
// the buffer, before and up to commit; status, error and waitUntilCompleted
// from any thread (waitUntilCompleted never on the GPU thread).
//
// Buffers are made every frame: their queue recycles them (with the
// capacity of their job and handler lists), and jobs and handlers keep
// callables of up to kCallableCapacity bytes in place, so a steady frame
// does not reach the heap here.

#include "model/Result.h"
#include "platform/InlineFunction.h"

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::platform {

class GpuCommandQueue;
class GpuDevice;
struct GpuContext;

class GpuCommandBuffer : public std::enable_shared_from_this<GpuCommandBuffer> {
public:
    enum class Status { notCommitted, committed, completed, error };

    // Bytes of captures a job or handler keeps without an allocation.
    static constexpr std::size_t kCallableCapacity = 64;
    using Job = InlineFunction<model::Result<void>(GpuContext&), kCallableCapacity>;
    using CompletedHandler = InlineFunction<void(const GpuCommandBuffer&), kCallableCapacity>;

    // Appends a job; `label` names it in the error text ("HAP upload").
    // Ignored once the buffer is committed, as are later handlers.
    void encode(QString label, Job job);
    void addCompletedHandler(CompletedHandler handler);
    // Hands the buffer to its queue's GPU thread. A second commit does nothing.
    void commit();
    // Blocks until the buffer has completed (or failed). Returns at once for
    // a buffer never committed.
    void waitUntilCompleted() const;

    [[nodiscard]] Status status() const;
    // Empty unless status() is error.
    [[nodiscard]] QString error() const;
    [[nodiscard]] bool succeeded() const { return status() == Status::completed; }

private:
    friend class GpuCommandQueue;
    template <typename T>
    friend class RecycledObjects;
    struct Private {};

public:
    GpuCommandBuffer(Private, std::weak_ptr<GpuDevice> device);

private:
    struct Step {
        QString label;
        Job job;
    };

    // GPU thread: runs the jobs with `context` (nullptr when the device has
    // no context any more), then finishes.
    void run(GpuContext* context);
    void finish(Status status, QString error);
    // Back to the state of a new buffer, keeping the lists' capacity; run
    // by the queue's pool when no one holds the buffer any more.
    void recycle();

    std::weak_ptr<GpuDevice> device_;
    std::vector<Step> steps_;
    std::vector<CompletedHandler> handlers_;

    mutable std::mutex lock_;
    mutable std::condition_variable completed_;
    Status status_ = Status::notCommitted;  // guarded by lock_
    QString error_;                         // guarded by lock_
    bool handlersDone_ = false;             // guarded by lock_
};

[[nodiscard]] QString toString(GpuCommandBuffer::Status status);

}  // namespace tv::platform
