#include "model/MediaType.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

constexpr std::array<const char16_t*, kAllMediaTypes.size()> kMediaTypeNames = {
    u"video",      u"audio",         u"image",       u"imageSequence", u"wait",
    u"group",      u"composition",   u"ndiInput",    u"lowerThird",    u"captureDevice",
    u"syphonInput", u"generator",    u"trackRouter",
};

}  // namespace

QString toString(MediaType type)
{
    return QString::fromUtf16(kMediaTypeNames[static_cast<size_t>(type)]);
}

std::optional<MediaType> fromString(QStringView name, MediaType* /*tag*/)
{
    for (size_t i = 0; i < kMediaTypeNames.size(); ++i) {
        if (name == QStringView(kMediaTypeNames[i]))
            return kAllMediaTypes[i];
    }
    return std::nullopt;
}

size_t qHash(MediaType type, size_t seed) noexcept
{
    return ::qHash(QStringView(kMediaTypeNames[static_cast<size_t>(type)]), seed);
}

}  // namespace tv::model
