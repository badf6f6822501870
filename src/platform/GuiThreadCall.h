#pragma once
// Work only the GUI thread may do (making a QOffscreenSurface, which is a
// hidden window on some platforms), asked for from other threads, without
// the deadlock of a blocking queued call: a thread waiting for the GUI
// thread while the GUI thread waits for it.
//
// A call from another thread waits until the GUI thread runs it: from its
// event loop, or from any wait of the GUI thread that serves such calls
// (waitServingGuiCalls, ServingOnce, and through them SerialQueue::sync and
// the destruction of a serial queue). The rule that follows: the GUI thread
// may block on a thread that might call here only through one of those
// waits. Before the event loop runs (the start of main(), a test body) a
// call waits for the first serving wait or for the loop. Once the
// application object is being destroyed, calls are refused.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tv::platform {

// Runs `job` on the GUI thread (at once when called there) and returns once
// it has run. Returns false, without running it, when there is no
// application object or it is being destroyed.
[[nodiscard]] bool callOnGuiThread(const std::function<void()>& job);

// Waits on `changed` until `done()` holds, as condition_variable::wait does
// (`lock` is held on entry and on return; whoever makes `done` true does so
// under `lock` and notifies `changed`). On the GUI thread it runs the calls
// other threads queue meanwhile. Any thread.
void waitServingGuiCalls(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                         const std::function<bool()>& done);

// One-time initialisation of a process-wide object whose making may wait
// for the GUI thread (a GPU device). Callers that find it being made wait
// for it serving GUI calls, where a function-local static's guard would
// leave the GUI thread blocked on the maker that waits for it. Any thread;
// `make` must not call back into the same once.
class ServingOnce {
public:
    void call(const std::function<void()>& make);

private:
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    bool running_ = false;  // guarded by lock_
};

}  // namespace tv::platform
