#pragma once
// DecodeResult<T, E>: a decoded value or the decoder's typed error (a
// struct with a code and the text shown to users). The decoders return these
// and never log. Plain values, any thread.

#include <cassert>
#include <optional>
#include <utility>

namespace tv::media {

template <typename T, typename E>
class [[nodiscard]] DecodeResult {
public:
    DecodeResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    DecodeResult(E error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return value_.has_value(); }
    [[nodiscard]] bool ok() const { return value_.has_value(); }

    T& operator*() & { assert(value_); return *value_; }
    const T& operator*() const& { assert(value_); return *value_; }
    T&& operator*() && { assert(value_); return std::move(*value_); }
    T* operator->() { assert(value_); return &*value_; }
    const T* operator->() const { assert(value_); return &*value_; }

    // Meaningful only when !ok().
    [[nodiscard]] const E& error() const { return error_; }

private:
    std::optional<T> value_;
    E error_;
};

}  // namespace tv::media
