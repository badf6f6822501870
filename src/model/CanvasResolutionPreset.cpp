/*
 * Keeps one table row per canvas resolution preset with its stored raw text and two titles, and
 * answers every lookup from that table: toString, fromString and qHash use the raw text, while
 * displayName and shortTitle use the titles.
 */
#include "model/CanvasResolutionPreset.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// U+00D7 MULTIPLICATION SIGN appears in the titles, never in the raw texts.
struct PresetTexts {
    CanvasResolutionPreset value;
    // The only column that is matched by fromString and hashed by qHash.
    const char16_t* text;  // stored
    const char16_t* displayName;
    const char16_t* shortTitle;
};

// Every enumerator has a row; one added to the enum without a row gets empty titles from
// displayName and shortTitle.
constexpr auto kCanvasResolutionPresetPresetTexts = enumTextTable<PresetTexts>({
    {CanvasResolutionPreset::r1920x1080, u"1920x1080", u"1080p Full HD (1920\u00D71080)", u"1080p HD"},
    {CanvasResolutionPreset::r3840x2160, u"3840x2160", u"4K UHD (3840\u00D72160)", u"4K UHD"},
    {CanvasResolutionPreset::r2560x1440, u"2560x1440", u"1440p QHD (2560\u00D71440)", u"1440p QHD"},
    {CanvasResolutionPreset::r1920x1200, u"1920x1200", u"1920\u00D71200 (16:10 WUXGA)", u"1920\u00D71200"},
    {CanvasResolutionPreset::r1280x720, u"1280x720", u"720p HD (1280\u00D7720)", u"720p HD"},
    {CanvasResolutionPreset::r4096x2160, u"4096x2160", u"4K DCI (4096\u00D72160)", u"4K DCI"},
    {CanvasResolutionPreset::r3440x1440, u"3440x1440", u"3440\u00D71440 (21:9 Ultrawide)", u"21:9 Ultrawide"},
    {CanvasResolutionPreset::r1080x1920, u"1080x1920", u"1080\u00D71920 (9:16 Vertical HD)", u"9:16 Vertical"},
    {CanvasResolutionPreset::r1080x1080, u"1080x1080", u"1080\u00D71080 (1:1 Square)", u"1:1 Square"},
    {CanvasResolutionPreset::r3840x1080, u"3840x1080", u"Dual 1080p Blend (3840\u00D71080)", u"Dual 1080p"},
    {CanvasResolutionPreset::r5760x1080, u"5760x1080", u"Triple 1080p Blend (5760\u00D71080)", u"Triple 1080p"},
    {CanvasResolutionPreset::custom, u"Custom", u"Custom Resolution", u"Custom"},
});

}  // namespace

QString toString(CanvasResolutionPreset preset) { return kCanvasResolutionPresetPresetTexts.toText(preset); }

std::optional<CanvasResolutionPreset> fromString(QStringView text, CanvasResolutionPreset*)
{
    return kCanvasResolutionPresetPresetTexts.fromText(text);
}

const char* enumTypeName(CanvasResolutionPreset*) { return "CanvasResolutionPreset"; }

size_t qHash(CanvasResolutionPreset preset, size_t seed) noexcept
{
    return ::qHash(kCanvasResolutionPresetPresetTexts.textView(preset), seed);
}

QString displayName(CanvasResolutionPreset preset)
{
    // find gives null for a value that has no row, and the title is then an empty string.
    const PresetTexts* texts = kCanvasResolutionPresetPresetTexts.find(preset);
    return texts ? QString::fromUtf16(texts->displayName) : QString();
}

QString shortTitle(CanvasResolutionPreset preset)
{
    const PresetTexts* texts = kCanvasResolutionPresetPresetTexts.find(preset);
    return texts ? QString::fromUtf16(texts->shortTitle) : QString();
}

}  // namespace tv::model
