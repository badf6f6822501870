#pragma once
// DPXError: why a DPX frame could not be read or decoded, with the text shown
// to users; DPXResult<T>: a decoded value or a DPXError. Plain values, any
// thread.

#include "model/Result.h"

#include <QString>

#include <cstdint>
#include <utility>

namespace tv::media {

struct DPXError {
    enum class Code {
        unsupportedBitDepth,        // carries the bit depth in `value`
        invalidFileSize,
        invalidMagicNumber,
        unsupportedEncoding,
        unsupportedDescriptor,      // carries the descriptor in `value`: luminance, colour difference and
                                    // other layouts that are not R, G, B (, A)
        pixelBufferCreationFailed,
        fileUnreadable,             // opening or reading the file failed; `systemText` says why
        ambiguousDataOffset,        // the stated offset and 2048 could both hold the picture, and the
                                    // header does not tell which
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
using DPXResult = model::Result<T, DPXError>;

}  // namespace tv::media
