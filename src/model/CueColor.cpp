#include "model/CueColor.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct CueColorInfo {
    const char16_t* name;
    RgbaColor color;
};

constexpr std::array<CueColorInfo, kAllCueColors.size()> kCueColorInfo = {{
    {u"none", {0.0, 0.0, 0.0, 0.0}},
    {u"red", {0.90, 0.28, 0.28, 1.0}},
    {u"orange", {0.95, 0.55, 0.15, 1.0}},
    {u"yellow", {0.95, 0.85, 0.10, 1.0}},
    {u"green", {0.25, 0.80, 0.40, 1.0}},
    {u"blue", {0.20, 0.55, 0.95, 1.0}},
    {u"purple", {0.65, 0.30, 0.95, 1.0}},
    {u"pink", {0.95, 0.35, 0.70, 1.0}},
}};

const CueColorInfo& infoCueColor(CueColor tag) { return kCueColorInfo[static_cast<size_t>(tag)]; }

}  // namespace

QString toString(CueColor tag) { return QString::fromUtf16(infoCueColor(tag).name); }

std::optional<CueColor> fromString(QStringView name, CueColor* /*tag*/)
{
    for (size_t i = 0; i < kCueColorInfo.size(); ++i) {
        if (name == QStringView(kCueColorInfo[i].name))
            return kAllCueColors[i];
    }
    return std::nullopt;
}

size_t qHash(CueColor tag, size_t seed) noexcept { return ::qHash(QStringView(infoCueColor(tag).name), seed); }

RgbaColor color(CueColor tag) { return infoCueColor(tag).color; }

}  // namespace tv::model
