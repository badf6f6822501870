#pragma once
// RecycledObjects: a pool for objects made and dropped every frame whose
// own storage (lists with their capacity) is worth keeping: command
// buffers, render jobs. take() hands out an idle object, or a new one, as
// a shared_ptr; when its last holder lets go, the object's recycle() runs
// (it must drop what the last use held and keep its storage) and it waits
// for the next take(), unless `retained` objects already wait, in which
// case it is deleted. The shared_ptr's control block comes from recycled
// blocks, so a warm pool allocates nothing.
//
// Make the pool with std::make_shared: the deleters share it, so objects
// may be let go after its last other holder is gone.
// Threads: any; an object may be let go on another thread than the one
// that took it.

#include "platform/RecyclingAllocator.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace tv::platform {

template <typename T>
class RecycledObjects : public std::enable_shared_from_this<RecycledObjects<T>> {
public:
    explicit RecycledObjects(std::size_t retained) : retained_(retained) { idle_.reserve(retained); }
    ~RecycledObjects()
    {
        for (T* object : idle_)
            delete object;
    }

    RecycledObjects(const RecycledObjects&) = delete;
    RecycledObjects& operator=(const RecycledObjects&) = delete;

    // An idle object, or `make()` (a new T*) when none waits.
    template <typename Make>
    [[nodiscard]] std::shared_ptr<T> take(Make&& make)
    {
        T* object = nullptr;
        {
            const std::lock_guard lock(lock_);
            if (!idle_.empty()) {
                object = idle_.back();
                idle_.pop_back();
            }
        }
        if (!object)
            object = make();
        return std::shared_ptr<T>(object, Recycler{this->shared_from_this()}, RecyclingAllocator<T>());
    }

    // Objects waiting for a take().
    [[nodiscard]] std::size_t idleCount() const
    {
        const std::lock_guard lock(lock_);
        return idle_.size();
    }

private:
    struct Recycler {
        // Let go of at the object's return: a shared_ptr keeps its deleter
        // until its last weak reference goes, and an object that derives
        // from enable_shared_from_this holds one while it waits in the pool;
        // kept here, it would keep the pool alive from inside the pool.
        mutable std::shared_ptr<RecycledObjects> owner;

        void operator()(T* object) const
        {
            const std::shared_ptr<RecycledObjects> pool = std::move(owner);
            object->recycle();
            if (!pool->keep(object))
                delete object;
        }
    };

    bool keep(T* object)
    {
        const std::lock_guard lock(lock_);
        if (idle_.size() >= retained_)
            return false;
        idle_.push_back(object);  // capacity reserved up front: never allocates
        return true;
    }

    const std::size_t retained_;
    mutable std::mutex lock_;
    std::vector<T*> idle_;  // guarded by lock_
};

}  // namespace tv::platform
