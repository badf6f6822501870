#pragma once
// The rule of main-thread-only operations: a call from any other thread is a
// programming error that stops the process, in release builds too, with
// "<operation> must be called on MainActor". Any thread may call these.

namespace tv::platform {

// Whether the calling thread is the application's main thread (false
// without an application object).
[[nodiscard]] bool isMainThread();

// Stops the process with the operation's message unless it runs on the
// main thread. `operation` is the operation's name, for example "undo".
void requireMainThread(const char* operation);

}  // namespace tv::platform
