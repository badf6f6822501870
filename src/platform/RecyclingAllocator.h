#pragma once
// RecyclingAllocator: a standard allocator for objects made and dropped
// every frame (image-graph nodes, shared_ptr control blocks of per-frame
// jobs). A freed single object's block goes onto a process-wide free list
// for its size and alignment and is handed out again by the next
// allocation of that size, so steady per-frame work stops reaching the
// heap once the list holds its high-water mark. Arrays, and blocks beyond
// kRetainedBlocks per list, go to the heap as usual.
//
// Use it with std::allocate_shared (object and control block in one
// recycled block) or as the allocator argument of a shared_ptr that owns
// an object with a custom deleter.
//
// Threads: any; a block may be freed on another thread than the one that
// made it. Each list is guarded by its own mutex, held only to push or pop
// a pointer. The lists live until the process ends (never destroyed, so
// objects released during static destruction still find theirs).

#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

namespace tv::platform {

namespace detail {

class RecycledBlocks {
public:
    // Blocks kept per list; a steady frame needs a few dozen at most.
    static constexpr std::size_t kRetainedBlocks = 1024;

    RecycledBlocks() { free_.reserve(kRetainedBlocks); }

    // A block of this list's size, or nullptr when none is free.
    void* take()
    {
        const std::lock_guard lock(lock_);
        if (free_.empty())
            return nullptr;
        void* block = free_.back();
        free_.pop_back();
        return block;
    }
    // False when the list is full (the caller frees the block).
    bool give(void* block)
    {
        const std::lock_guard lock(lock_);
        if (free_.size() >= kRetainedBlocks)
            return false;
        free_.push_back(block);
        return true;
    }

    // The list for blocks of `Size` bytes aligned to `Align`.
    template <std::size_t Size, std::size_t Align>
    static RecycledBlocks& of()
    {
        static RecycledBlocks* const blocks = new RecycledBlocks;  // never destroyed, see above
        return *blocks;
    }

private:
    std::mutex lock_;
    std::vector<void*> free_;  // capacity reserved once: pushing never allocates
};

}  // namespace detail

template <typename T>
class RecyclingAllocator {
public:
    using value_type = T;

    RecyclingAllocator() noexcept = default;
    template <typename U>
    RecyclingAllocator(const RecyclingAllocator<U>&) noexcept  // NOLINT: rebinding converts implicitly
    {
    }

    [[nodiscard]] T* allocate(std::size_t count)
    {
        if (count == 1)
            if (void* block = blocks().take())
                return static_cast<T*>(block);
        return std::allocator<T>().allocate(count);
    }

    void deallocate(T* pointer, std::size_t count) noexcept
    {
        if (count == 1 && blocks().give(pointer))
            return;
        std::allocator<T>().deallocate(pointer, count);
    }

    template <typename U>
    friend bool operator==(const RecyclingAllocator&, const RecyclingAllocator<U>&) noexcept
    {
        return true;
    }

private:
    static detail::RecycledBlocks& blocks() { return detail::RecycledBlocks::of<sizeof(T), alignof(T)>(); }
};

}  // namespace tv::platform
