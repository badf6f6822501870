#pragma once
// A fixed-capacity single-producer, single-consumer queue of small trivially
// copyable values (pointers, indices) between two threads, one of which may
// be the real-time audio thread: push and pop never lock, allocate or wait.
// The storage is made once at construction.
// One producer thread and one consumer thread at a time; a thread may take
// over a role only after the previous holder has stopped (with a
// happens-before edge between them, such as a joined thread or a mutex).

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace tv::audio {

template <typename T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    // Holds `capacity` values at most.
    explicit SpscRing(std::size_t capacity) : slots_(capacity + 1) {}

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    [[nodiscard]] std::size_t capacity() const { return slots_.size() - 1; }

    // Producer. False when full; the value is then not queued.
    bool push(T value)
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t next = advance(tail);
        if (next == head_.load(std::memory_order_acquire))
            return false;
        slots_[tail] = value;
        tail_.store(next, std::memory_order_release);
        return true;
    }

    // Consumer. False when empty.
    bool pop(T& value)
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        value = slots_[head];
        head_.store(advance(head), std::memory_order_release);
        return true;
    }

    // Consumer: the value that pop() would take, without taking it.
    bool peek(T& value) const
    {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        value = slots_[head];
        return true;
    }

private:
    [[nodiscard]] std::size_t advance(std::size_t index) const { return index + 1 == slots_.size() ? 0 : index + 1; }

    std::vector<T> slots_;
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot to read
    alignas(64) std::atomic<std::size_t> tail_{0};  // next slot to write
};

}  // namespace tv::audio
