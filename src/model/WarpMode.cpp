/*
 * Converts WarpMode to and from its capitalised raw text through one table shared by printing,
 * parsing and hashing.
 */
#include "model/WarpMode.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// Matching is case-sensitive, so "perspective" in lower case is refused.
constexpr auto kWarpModeRawTexts = enumTextTable<EnumText<WarpMode>>({
    {WarpMode::perspective, u"Perspective"},
    {WarpMode::bezier, u"Bezier"},
});

}  // namespace

QString toString(WarpMode value) { return kWarpModeRawTexts.toText(value); }

std::optional<WarpMode> fromString(QStringView text, WarpMode*)
{
    return kWarpModeRawTexts.fromText(text);
}

const char* enumTypeName(WarpMode*) { return "WarpMode"; }

size_t qHash(WarpMode value, size_t seed) noexcept
{
    return ::qHash(kWarpModeRawTexts.textView(value), seed);
}

}  // namespace tv::model
