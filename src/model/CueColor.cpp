/*
 * Keeps each colour tag's stored text and display colour in one table indexed by the enumeration's
 * value, and answers the text, hash and colour lookups from that table.
 */
#include "model/CueColor.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct CueColorInfo {
    CueColor value;
    const char16_t* text;  // stored
    RgbaColor color;
};

constexpr auto kCueColorInfo = enumTextTable<CueColorInfo>({
    {CueColor::none, u"none", {0.0, 0.0, 0.0, 0.0}},
    {CueColor::red, u"red", {0.90, 0.28, 0.28, 1.0}},
    {CueColor::orange, u"orange", {0.95, 0.55, 0.15, 1.0}},
    {CueColor::yellow, u"yellow", {0.95, 0.85, 0.10, 1.0}},
    {CueColor::green, u"green", {0.25, 0.80, 0.40, 1.0}},
    {CueColor::blue, u"blue", {0.20, 0.55, 0.95, 1.0}},
    {CueColor::purple, u"purple", {0.65, 0.30, 0.95, 1.0}},
    {CueColor::pink, u"pink", {0.95, 0.35, 0.70, 1.0}},
});
// Guards the direct index in infoCueColor: the table must have exactly one row per case, listed in
// enumeration order.
static_assert(kCueColorInfo.rows().size() == kAllCueColors.size() && kCueColorInfo.listsEveryCaseInOrder());

const CueColorInfo& infoCueColor(CueColor tag) { return kCueColorInfo.rows()[static_cast<size_t>(tag)]; }

}  // namespace

QString toString(CueColor tag) { return kCueColorInfo.toText(tag); }

// The tag pointer only selects this overload and is never read.
std::optional<CueColor> fromString(QStringView name, CueColor* /*tag*/)
{
    return kCueColorInfo.fromText(name);
}

// Hashes the stored case name, read from the table without a copy.
size_t qHash(CueColor tag, size_t seed) noexcept { return ::qHash(kCueColorInfo.textView(tag), seed); }

RgbaColor color(CueColor tag) { return infoCueColor(tag).color; }

}  // namespace tv::model
