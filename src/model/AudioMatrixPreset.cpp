#include "model/AudioMatrixPreset.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

constexpr std::array<const char16_t*, kAllAudioMatrixPresets.size()> kAudioMatrixPresetPresetTexts = {
    u"Stereo (1-2)",       u"Mono Sum (1-2)",     u"Quad (1-4)",         u"5.1 Surround (1-6)",
    u"7.1 Surround (1-8)", u"1:1 Direct (1-16)", u"1:1 Direct (1-32)", u"1:1 Direct (1-64 / Dante 64x64)",
};

}  // namespace

QString toString(AudioMatrixPreset preset) { return QString::fromUtf16(kAudioMatrixPresetPresetTexts[static_cast<size_t>(preset)]); }

std::optional<AudioMatrixPreset> fromString(QStringView text, AudioMatrixPreset* /*tag*/)
{
    for (size_t i = 0; i < kAudioMatrixPresetPresetTexts.size(); ++i) {
        if (text == QStringView(kAudioMatrixPresetPresetTexts[i]))
            return kAllAudioMatrixPresets[i];
    }
    return std::nullopt;
}

size_t qHash(AudioMatrixPreset preset, size_t seed) noexcept
{
    return ::qHash(QStringView(kAudioMatrixPresetPresetTexts[static_cast<size_t>(preset)]), seed);
}

}  // namespace tv::model
