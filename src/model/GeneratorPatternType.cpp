#include "model/GeneratorPatternType.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct PatternInfo {
    const char16_t* rawValue;
    const char16_t* displayName;
    const char16_t* category;
    const char16_t* symbolName;
};

constexpr const char16_t* kBarsCategory = u"Test Cards & Bars";
constexpr const char16_t* kGridsCategory = u"Calibration Grids";
constexpr const char16_t* kSolidsCategory = u"Solids & Backdrops";

constexpr std::array<PatternInfo, kAllGeneratorPatternTypes.size()> kPatternInfo = {{
    {u"smpte_bars", u"SMPTE Color Bars", kBarsCategory, u"rectangle.split.3x3.fill"},
    {u"ebu_bars", u"EBU Color Bars", kBarsCategory, u"rectangle.split.3x3.fill"},
    {u"alignment_grid", u"Alignment Grid & Crosshair", kGridsCategory, u"grid"},
    {u"checkerboard", u"Focus Checkerboard", kGridsCategory, u"checkerboard.rectangle"},
    {u"luminance_ramp", u"Luminance Gradient", kGridsCategory, u"circle.lefthalf.filled.inverse"},
    {u"solid_black", u"Solid Black (0 IRE)", kSolidsCategory, u"square.fill"},
    {u"solid_white", u"Solid White (100 IRE)", kSolidsCategory, u"square"},
    {u"solid_color", u"Solid Color", kSolidsCategory, u"paintpalette.fill"},
}};

const PatternInfo& infoGeneratorPatternType(GeneratorPatternType type) { return kPatternInfo[static_cast<size_t>(type)]; }

}  // namespace

QString toString(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).rawValue); }

std::optional<GeneratorPatternType> fromString(QStringView rawValue, GeneratorPatternType* /*tag*/)
{
    for (size_t i = 0; i < kPatternInfo.size(); ++i) {
        if (rawValue == QStringView(kPatternInfo[i].rawValue))
            return kAllGeneratorPatternTypes[i];
    }
    return std::nullopt;
}

size_t qHash(GeneratorPatternType type, size_t seed) noexcept
{
    return ::qHash(QStringView(infoGeneratorPatternType(type).rawValue), seed);
}

QString displayName(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).displayName); }
QString category(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).category); }
QString symbolName(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).symbolName); }

}  // namespace tv::model
