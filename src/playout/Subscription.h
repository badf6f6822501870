#pragma once
// A subscription the playout engine keeps: a time observer on a player, an
// end-of-media connection, a repeating timer. Destroying or resetting it
// cancels what it stands for, once. Move-only; main thread only.

#include <functional>
#include <utility>

namespace tv::playout {

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    ~Subscription() { reset(); }

    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    [[nodiscard]] explicit operator bool() const { return static_cast<bool>(cancel_); }

    void reset()
    {
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

}  // namespace tv::playout
