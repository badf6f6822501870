#include "media/HAPCodecType.h"

namespace tv::media {

namespace {

struct CodecInfo {
    const char* rawValue;
    const char* displayName;
    bool hasAlpha;
};

constexpr CodecInfo kCodecInfo[] = {
    {"Hap1", "HAP (DXT1)", false},
    {"Hap5", "HAP Alpha (DXT5)", true},
    {"HapY", "HAP Q (YCoCg)", false},
    {"HapM", "HAP Q Alpha", true},
    {"HapA", "HAP Alpha (BC4)", true},
    {"Hap7", "HAP 7 (BC7)", true},
};

const CodecInfo& info(HAPCodecType codec)
{
    return kCodecInfo[static_cast<int>(codec)];
}

constexpr std::uint32_t packFourCC(const char* text)
{
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16)
           | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8)
           | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

constexpr std::uint32_t kLowerCaseFirstLetter = std::uint32_t{0x20} << 24;

}  // namespace

QString toString(HAPCodecType codec)
{
    return QString::fromLatin1(info(codec).rawValue);
}

std::optional<HAPCodecType> hapCodecTypeFromString(const QString& rawValue)
{
    for (HAPCodecType codec : kAllHAPCodecTypes)
        if (rawValue == QLatin1String(info(codec).rawValue))
            return codec;
    return std::nullopt;
}

QString displayName(HAPCodecType codec)
{
    return QString::fromLatin1(info(codec).displayName);
}

bool hasAlpha(HAPCodecType codec)
{
    return info(codec).hasAlpha;
}

std::uint32_t fourCC(HAPCodecType codec)
{
    return packFourCC(info(codec).rawValue);
}

std::optional<HAPCodecType> hapCodecTypeFromFourCC(std::uint32_t code)
{
    for (HAPCodecType codec : kAllHAPCodecTypes) {
        const std::uint32_t exact = fourCC(codec);
        if (code == exact || code == (exact | kLowerCaseFirstLetter))
            return codec;
    }
    return std::nullopt;
}

std::optional<HAPCodecType> hapCodecTypeFromName(const QString& name)
{
    const QString trimmed = name.trimmed();
    for (HAPCodecType codec : kAllHAPCodecTypes) {
        if (trimmed.compare(QLatin1String(info(codec).rawValue), Qt::CaseInsensitive) == 0
            || trimmed.compare(QLatin1String(info(codec).displayName), Qt::CaseInsensitive) == 0)
            return codec;
    }
    return std::nullopt;
}

}  // namespace tv::media
