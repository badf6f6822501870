#pragma once
// HAPError: why a HAP frame (or a Snappy stream inside one) could not be
// decoded, with the text shown to users; HAPResult<T>: a decoded value or a
// HAPError. The decoders return these and never log. Plain values, any thread.

#include "model/Result.h"

#include <QString>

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
using HAPResult = model::Result<T, HAPError>;

}  // namespace tv::media
