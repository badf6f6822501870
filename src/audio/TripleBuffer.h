#pragma once
// Hands the latest value of a small settings struct from one writer thread
// to one reader thread (the real-time thread) without locks, waits or
// allocations: three slots, one being written, one being read and one
// holding the latest complete value, swapped by an atomic exchange. The
// reader always sees a whole value, never one half-written.
// write() from one thread at a time (the writer); read() from one thread at
// a time (the reader). T must be copy-assignable without allocating for the
// reader's side to stay real-time safe (the reader only reads).

#include <array>
#include <atomic>

namespace tv::audio {

template <typename T>
class TripleBuffer {
public:
    explicit TripleBuffer(const T& initial = T{}) : slots_{initial, initial, initial} {}

    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Writer: publishes `value`; the reader picks it up on its next read().
    void write(const T& value)
    {
        slots_[writeSlot_] = value;
        // Release: the slot's content is visible to whoever takes it.
        writeSlot_ = latest_.exchange(writeSlot_ | kFresh, std::memory_order_acq_rel) & kIndexMask;
    }

    // Reader: the latest published value. The reference stays valid and
    // unchanged until this reader's next read().
    [[nodiscard]] const T& read()
    {
        if (latest_.load(std::memory_order_relaxed) & kFresh)
            readSlot_ = latest_.exchange(readSlot_, std::memory_order_acq_rel) & kIndexMask;
        return slots_[readSlot_];
    }

private:
    static constexpr unsigned kIndexMask = 0x3;
    static constexpr unsigned kFresh = 0x4;  // set when the latest slot holds an unread value

    std::array<T, 3> slots_;
    unsigned writeSlot_ = 0;             // writer only
    std::atomic<unsigned> latest_{1};    // slot index | kFresh
    unsigned readSlot_ = 2;              // reader only
};

}  // namespace tv::audio
