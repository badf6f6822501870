#pragma once
// DPXError: why a DPX frame could not be read or decoded, with the text shown
// to users; DPXResult<T>: a decoded value or a DPXError. Plain values, any
// thread.

#include <QString>

#include <cassert>
#include <cstdint>
#include <optional>
#include <utility>

namespace tv::media {

struct DPXError {
    enum class Code {
        unsupportedBitDepth,        // carries the bit depth in `value`
        invalidFileSize,
        invalidMagicNumber,
        unsupportedEncoding,
        unsupportedDescriptor,      // carries the descriptor in `value`; not raised by the decoder
        pixelBufferCreationFailed,
        fileUnreadable,             // opening or reading the file failed; `systemText` says why
    };

    Code code = Code::invalidFileSize;
    std::int64_t value = 0;
    QString systemText;

    [[nodiscard]] static DPXError make(Code code, std::int64_t value = 0) { return DPXError{code, value, {}}; }
    [[nodiscard]] static DPXError unreadable(QString systemText)
    {
        return DPXError{Code::fileUnreadable, 0, std::move(systemText)};
    }

    // The user-facing description ("Unsupported DPX bit depth: 32 bits.").
    [[nodiscard]] QString errorDescription() const;

    friend bool operator==(const DPXError&, const DPXError&) = default;
};

template <typename T>
class [[nodiscard]] DPXResult {
public:
    DPXResult(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    DPXResult(DPXError error) : error_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    explicit operator bool() const { return value_.has_value(); }
    [[nodiscard]] bool ok() const { return value_.has_value(); }

    T& operator*() & { assert(value_); return *value_; }
    const T& operator*() const& { assert(value_); return *value_; }
    T&& operator*() && { assert(value_); return std::move(*value_); }
    T* operator->() { assert(value_); return &*value_; }
    const T* operator->() const { assert(value_); return &*value_; }

    // Meaningful only when !ok().
    [[nodiscard]] const DPXError& error() const { return error_; }

private:
    std::optional<T> value_;
    DPXError error_;
};

}  // namespace tv::media
