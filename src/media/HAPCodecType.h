#pragma once
// HAPCodecType: the six HAP variants a movie track can carry, named by their
// four-character codes. Plain value; any thread.

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tv::media {

enum class HAPCodecType {
    hap1,          // "Hap1", DXT1
    hapAlpha,      // "Hap5", DXT5
    hapQ,          // "HapY", scaled YCoCg DXT5
    hapQAlpha,     // "HapM", scaled YCoCg DXT5 plus BC4 alpha
    hapAlphaOnly,  // "HapA", BC4
    hap7,          // "Hap7", BC7
};

// Every case, in declaration order.
inline constexpr std::array<HAPCodecType, 6> kAllHAPCodecTypes = {
    HAPCodecType::hap1,      HAPCodecType::hapAlpha,     HAPCodecType::hapQ,
    HAPCodecType::hapQAlpha, HAPCodecType::hapAlphaOnly, HAPCodecType::hap7,
};

// The four-character raw value ("Hap1").
[[nodiscard]] QString toString(HAPCodecType codec);
// Exact match on the raw value.
[[nodiscard]] std::optional<HAPCodecType> hapCodecTypeFromString(const QString& rawValue);
// "HAP (DXT1)" and so on.
[[nodiscard]] QString displayName(HAPCodecType codec);
[[nodiscard]] bool hasAlpha(HAPCodecType codec);
// The raw value as a four-character code, first character in the most
// significant byte.
[[nodiscard]] std::uint32_t fourCC(HAPCodecType codec);
// The six codes, and the same codes with a lower-case first letter.
[[nodiscard]] std::optional<HAPCodecType> hapCodecTypeFromFourCC(std::uint32_t code);
// Trims white space and line breaks, then matches a raw value or display
// name ignoring case; the first case in declaration order wins.
[[nodiscard]] std::optional<HAPCodecType> hapCodecTypeFromName(const QString& name);

}  // namespace tv::media
