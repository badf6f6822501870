#pragma once
// The ready-made channel-matrix layouts the editors offer. Stored in
// documents by the text the editors show ("5.1 Surround (1-6)"). Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class AudioMatrixPreset {
    stereo,
    mono,
    quad,
    surround51,
    surround71,
    direct16,
    direct32,
    direct64,
};

inline constexpr std::array<AudioMatrixPreset, 8> kAllAudioMatrixPresets = {
    AudioMatrixPreset::stereo,     AudioMatrixPreset::mono,       AudioMatrixPreset::quad,
    AudioMatrixPreset::surround51, AudioMatrixPreset::surround71, AudioMatrixPreset::direct16,
    AudioMatrixPreset::direct32,   AudioMatrixPreset::direct64,
};

// The raw text, which is also the preset's identifier and display text.
[[nodiscard]] QString toString(AudioMatrixPreset preset);
[[nodiscard]] std::optional<AudioMatrixPreset> fromString(QStringView text, AudioMatrixPreset* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(AudioMatrixPreset* /*tag*/) { return "AudioMatrixPreset"; }
[[nodiscard]] size_t qHash(AudioMatrixPreset preset, size_t seed = 0) noexcept;

}  // namespace tv::model
