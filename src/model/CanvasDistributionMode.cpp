#include "model/CanvasDistributionMode.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct CanvasDistributionModeRawText {
    CanvasDistributionMode value;
    const char16_t* text;
};

constexpr CanvasDistributionModeRawText kCanvasDistributionModeRawTexts[] = {
    {CanvasDistributionMode::independentMatrix, u"Independent Matrix"},
    {CanvasDistributionMode::videoWall, u"Split / Tile (Video Wall)"},
};

}  // namespace

QString toString(CanvasDistributionMode value)
{
    for (const auto& entry : kCanvasDistributionModeRawTexts) {
        if (entry.value == value)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

std::optional<CanvasDistributionMode> fromString(QStringView text, CanvasDistributionMode*)
{
    for (const auto& entry : kCanvasDistributionModeRawTexts) {
        if (text == QStringView(entry.text))
            return entry.value;
    }
    return std::nullopt;
}

const char* enumTypeName(CanvasDistributionMode*) { return "CanvasDistributionMode"; }

size_t qHash(CanvasDistributionMode value, size_t seed) noexcept
{
    return ::qHash(QStringView(toString(value)), seed);
}

}  // namespace tv::model
