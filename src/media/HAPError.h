#pragma once
// HAPError: why a HAP frame (or a Snappy stream inside one) could not be
// decoded, with the text shown to users; HAPResult<T>: a decoded value or a
// HAPError. The decoders return these and never log. Plain values, any thread.

#include <QString>

#include <cassert>
#include <optional>
#include <utility>

namespace tv::media {

struct HAPError {
    enum class Code {
        invalidDataLength,
        decompressionFailed,
        pixelBufferCreationFailed,
        emptyBlockBuffer,
        snappyDecompressionFailed,  // carries the Snappy decoder's text in `message`
    };

    Code code = Code::invalidDataLength;
    QString message;

    [[nodiscard]] static HAPError make(Code code) { return HAPError{code, {}}; }
    [[nodiscard]] static HAPError snappy(QString message)
    {
        return HAPError{Code::snappyDecompressionFailed, std::move(message)};
    }

    // The user-facing description ("HAP texture block decompression failed.").
    [[nodiscard]] QString errorDescription() const;

    friend bool operator==(const HAPError&, const HAPError&) = default;
};

template <typename T>
class [[nodiscard]] HAPResult {
public:
    HAPResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    HAPResult(HAPError error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return value_.has_value(); }
    [[nodiscard]] bool ok() const { return value_.has_value(); }

    T& operator*() & { assert(value_); return *value_; }
    const T& operator*() const& { assert(value_); return *value_; }
    T&& operator*() && { assert(value_); return std::move(*value_); }
    T* operator->() { assert(value_); return &*value_; }
    const T* operator->() const { assert(value_); return &*value_; }

    // Meaningful only when !ok().
    [[nodiscard]] const HAPError& error() const { return error_; }

private:
    std::optional<T> value_;
    HAPError error_;
};

}  // namespace tv::media
