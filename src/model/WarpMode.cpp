#include "model/WarpMode.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct WarpModeRawText {
    WarpMode value;
    const char16_t* text;
};

constexpr WarpModeRawText kWarpModeRawTexts[] = {
    {WarpMode::perspective, u"Perspective"},
    {WarpMode::bezier, u"Bezier"},
};

}  // namespace

QString toString(WarpMode value)
{
    for (const auto& entry : kWarpModeRawTexts) {
        if (entry.value == value)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

std::optional<WarpMode> fromString(QStringView text, WarpMode*)
{
    for (const auto& entry : kWarpModeRawTexts) {
        if (text == QStringView(entry.text))
            return entry.value;
    }
    return std::nullopt;
}

const char* enumTypeName(WarpMode*) { return "WarpMode"; }

size_t qHash(WarpMode value, size_t seed) noexcept
{
    return ::qHash(QStringView(toString(value)), seed);
}

}  // namespace tv::model
