/*
 * Gives each matrix preset its display title in a compile-time table. toString, fromString and
 * qHash all go through that table.
 */
#include "model/AudioMatrixPreset.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

constexpr auto kAudioMatrixPresetPresetTexts = enumTextTable<EnumText<AudioMatrixPreset>>({
    {AudioMatrixPreset::stereo, u"Stereo (1-2)"},
    {AudioMatrixPreset::mono, u"Mono Sum (1-2)"},
    {AudioMatrixPreset::quad, u"Quad (1-4)"},
    {AudioMatrixPreset::surround51, u"5.1 Surround (1-6)"},
    {AudioMatrixPreset::surround71, u"7.1 Surround (1-8)"},
    {AudioMatrixPreset::direct16, u"1:1 Direct (1-16)"},
    {AudioMatrixPreset::direct32, u"1:1 Direct (1-32)"},
    {AudioMatrixPreset::direct64, u"1:1 Direct (1-64 / Dante 64x64)"},
});
// Fails the build unless the table has one row per preset, in enum order.
static_assert(kAudioMatrixPresetPresetTexts.rows().size() == kAllAudioMatrixPresets.size() &&
              kAudioMatrixPresetPresetTexts.listsEveryCaseInOrder());

}  // namespace

QString toString(AudioMatrixPreset preset) { return kAudioMatrixPresetPresetTexts.toText(preset); }

// The pointer argument only picks this overload for AudioMatrixPreset and is never read.
std::optional<AudioMatrixPreset> fromString(QStringView text, AudioMatrixPreset* /*tag*/)
{
    return kAudioMatrixPresetPresetTexts.fromText(text);
}

// Hashes the preset's title, so equal presets hash alike for any one seed.
size_t qHash(AudioMatrixPreset preset, size_t seed) noexcept
{
    return ::qHash(kAudioMatrixPresetPresetTexts.textView(preset), seed);
}

}  // namespace tv::model
