#pragma once
// InlineFunction: a copyable callable like std::function that keeps
// callables up to `Capacity` bytes inside itself, whatever their kind.
// std::function (libstdc++) stores only trivially copyable callables of at
// most two pointers in place, so a lambda holding one shared_ptr already
// costs a heap allocation per call site and frame; the GPU command buffers
// and the GPU thread's task list use this type instead. Larger callables
// still work, on the heap, as with std::function.
//
// Same threading as the callable it holds.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace tv::platform {

template <typename Signature, std::size_t Capacity = 64>
class InlineFunction;

template <typename R, typename... Args, std::size_t Capacity>
class InlineFunction<R(Args...), Capacity> {
public:
    InlineFunction() noexcept = default;
    InlineFunction(std::nullptr_t) noexcept {}  // NOLINT: as std::function

    template <typename F, typename Stored = std::decay_t<F>,
              typename = std::enable_if_t<!std::is_same_v<Stored, InlineFunction> &&
                                          std::is_invocable_r_v<R, Stored&, Args...>>>
    InlineFunction(F&& callable)  // NOLINT: converts like std::function
    {
        static_assert(std::is_copy_constructible_v<Stored>, "the callable must be copyable, as for std::function");
        if constexpr (kFitsInPlace<Stored>) {
            ::new (static_cast<void*>(storage_)) Stored(std::forward<F>(callable));
            ops_ = &kInPlaceOps<Stored>;
        } else {
            *reinterpret_cast<Stored**>(storage_) = new Stored(std::forward<F>(callable));
            ops_ = &kOnHeapOps<Stored>;
        }
    }

    InlineFunction(const InlineFunction& other)
    {
        if (other.ops_)
            other.ops_->copy(other.storage_, storage_);
        ops_ = other.ops_;
    }
    InlineFunction(InlineFunction&& other) noexcept
    {
        if (other.ops_)
            other.ops_->move(other.storage_, storage_);
        ops_ = std::exchange(other.ops_, nullptr);
    }
    InlineFunction& operator=(const InlineFunction& other)
    {
        if (this != &other) {
            InlineFunction copy(other);
            *this = std::move(copy);
        }
        return *this;
    }
    InlineFunction& operator=(InlineFunction&& other) noexcept
    {
        if (this != &other) {
            reset();
            if (other.ops_)
                other.ops_->move(other.storage_, storage_);
            ops_ = std::exchange(other.ops_, nullptr);
        }
        return *this;
    }
    InlineFunction& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    ~InlineFunction() { reset(); }

    explicit operator bool() const noexcept { return ops_ != nullptr; }

    // Calling an empty function is a programming error (std::function
    // would throw bad_function_call).
    R operator()(Args... args) const { return ops_->invoke(storage_, std::forward<Args>(args)...); }

private:
    struct Ops {
        R (*invoke)(void* storage, Args&&... args);
        void (*copy)(const void* from, void* to);
        void (*move)(void* from, void* to) noexcept;  // leaves `from` destroyed
        void (*destroy)(void* storage) noexcept;
    };

    template <typename F>
    static constexpr bool kFitsInPlace = sizeof(F) <= Capacity && alignof(F) <= alignof(std::max_align_t) &&
                                         std::is_nothrow_move_constructible_v<F>;

    template <typename F>
    static constexpr Ops kInPlaceOps{
        [](void* storage, Args&&... args) -> R {
            return (*std::launder(static_cast<F*>(storage)))(std::forward<Args>(args)...);
        },
        [](const void* from, void* to) { ::new (to) F(*std::launder(static_cast<const F*>(from))); },
        [](void* from, void* to) noexcept {
            F* source = std::launder(static_cast<F*>(from));
            ::new (to) F(std::move(*source));
            source->~F();
        },
        [](void* storage) noexcept { std::launder(static_cast<F*>(storage))->~F(); },
    };

    template <typename F>
    static constexpr Ops kOnHeapOps{
        [](void* storage, Args&&... args) -> R {
            return (**static_cast<F**>(storage))(std::forward<Args>(args)...);
        },
        [](const void* from, void* to) { *static_cast<F**>(to) = new F(**static_cast<F* const*>(from)); },
        [](void* from, void* to) noexcept { *static_cast<F**>(to) = *static_cast<F**>(from); },
        [](void* storage) noexcept { delete *static_cast<F**>(storage); },
    };

    void reset() noexcept
    {
        if (ops_)
            std::exchange(ops_, nullptr)->destroy(storage_);
    }

    alignas(std::max_align_t) mutable unsigned char storage_[Capacity < sizeof(void*) ? sizeof(void*) : Capacity];
    const Ops* ops_ = nullptr;
};

}  // namespace tv::platform
