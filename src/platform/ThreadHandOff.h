#pragma once
// Marks a hand-off between threads whose ordering ThreadSanitizer cannot
// see: Qt's event queue orders a post before its delivery with a lock and a
// wake-up inside Qt and glib, which are not built with the sanitizer, so
// without these marks every task or queued call looks like a race with what
// its sender wrote before posting it. Everything a thread did before
// releaseHandOff(token) happens before what another thread does after
// acquireHandOff(token) with the same token. They compile to nothing
// outside ThreadSanitizer builds. Any thread.

#if defined(__SANITIZE_THREAD__)
#define TV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TV_THREAD_SANITIZER 1
#endif
#endif

#ifdef TV_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace tv::platform {

// The sending side, just before the post. `token` names the hand-off (the
// posted event, or the object it goes to); it is never dereferenced.
inline void releaseHandOff([[maybe_unused]] const void* token)
{
#ifdef TV_THREAD_SANITIZER
    __tsan_release(const_cast<void*>(token));
#endif
}

// The receiving side, before it touches anything the sender handed over.
inline void acquireHandOff([[maybe_unused]] const void* token)
{
#ifdef TV_THREAD_SANITIZER
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace tv::platform
