#include "model/GeneratorPatternType.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct PatternInfo {
    GeneratorPatternType value;
    const char16_t* text;  // stored
    const char16_t* displayName;
    const char16_t* category;
    const char16_t* symbolName;
};

constexpr const char16_t* kBarsCategory = u"Test Cards & Bars";
constexpr const char16_t* kGridsCategory = u"Calibration Grids";
constexpr const char16_t* kSolidsCategory = u"Solids & Backdrops";

constexpr auto kPatternInfo = enumTextTable<PatternInfo>({
    {GeneratorPatternType::colorBarsSMPTE, u"smpte_bars", u"SMPTE Color Bars", kBarsCategory,
     u"rectangle.split.3x3.fill"},
    {GeneratorPatternType::colorBarsEBU, u"ebu_bars", u"EBU Color Bars", kBarsCategory, u"rectangle.split.3x3.fill"},
    {GeneratorPatternType::alignmentGrid, u"alignment_grid", u"Alignment Grid & Crosshair", kGridsCategory, u"grid"},
    {GeneratorPatternType::checkerboard, u"checkerboard", u"Focus Checkerboard", kGridsCategory,
     u"checkerboard.rectangle"},
    {GeneratorPatternType::luminanceRamp, u"luminance_ramp", u"Luminance Gradient", kGridsCategory,
     u"circle.lefthalf.filled.inverse"},
    {GeneratorPatternType::solidBlack, u"solid_black", u"Solid Black (0 IRE)", kSolidsCategory, u"square.fill"},
    {GeneratorPatternType::solidWhite, u"solid_white", u"Solid White (100 IRE)", kSolidsCategory, u"square"},
    {GeneratorPatternType::solidColor, u"solid_color", u"Solid Color", kSolidsCategory, u"paintpalette.fill"},
});
static_assert(kPatternInfo.rows().size() == kAllGeneratorPatternTypes.size() && kPatternInfo.listsEveryCaseInOrder());

const PatternInfo& infoGeneratorPatternType(GeneratorPatternType type)
{
    return kPatternInfo.rows()[static_cast<size_t>(type)];
}

}  // namespace

QString toString(GeneratorPatternType type) { return kPatternInfo.toText(type); }

std::optional<GeneratorPatternType> fromString(QStringView rawValue, GeneratorPatternType* /*tag*/)
{
    return kPatternInfo.fromText(rawValue);
}

size_t qHash(GeneratorPatternType type, size_t seed) noexcept
{
    return ::qHash(kPatternInfo.textView(type), seed);
}

QString displayName(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).displayName); }
QString category(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).category); }
QString symbolName(GeneratorPatternType type) { return QString::fromUtf16(infoGeneratorPatternType(type).symbolName); }

}  // namespace tv::model
