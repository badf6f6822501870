/*
 * Maps each canvas distribution mode to its stored raw text and back through one constant table,
 * and hashes a mode by that same text.
 */
#include "model/CanvasDistributionMode.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// The raw texts are what is stored with the routing settings; changing one makes a previously
// stored text match no mode in fromString.
constexpr auto kCanvasDistributionModeRawTexts = enumTextTable<EnumText<CanvasDistributionMode>>({
    {CanvasDistributionMode::independentMatrix, u"Independent Matrix"},
    {CanvasDistributionMode::videoWall, u"Split / Tile (Video Wall)"},
});

}  // namespace

QString toString(CanvasDistributionMode value) { return kCanvasDistributionModeRawTexts.toText(value); }

std::optional<CanvasDistributionMode> fromString(QStringView text, CanvasDistributionMode*)
{
    return kCanvasDistributionModeRawTexts.fromText(text);
}

const char* enumTypeName(CanvasDistributionMode*) { return "CanvasDistributionMode"; }

size_t qHash(CanvasDistributionMode value, size_t seed) noexcept
{
    return ::qHash(kCanvasDistributionModeRawTexts.textView(value), seed);
}

}  // namespace tv::model
