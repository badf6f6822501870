#include "model/VideoWallGravity.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct VideoWallGravityRawText {
    VideoWallGravity value;
    const char16_t* text;
};

constexpr VideoWallGravityRawText kVideoWallGravityRawTexts[] = {
    {VideoWallGravity::fit, u"fit"},
    {VideoWallGravity::fill, u"fill"},
    {VideoWallGravity::stretch, u"stretch"},
    {VideoWallGravity::custom, u"custom"},
};

}  // namespace

QString toString(VideoWallGravity value)
{
    for (const auto& entry : kVideoWallGravityRawTexts) {
        if (entry.value == value)
            return QString::fromUtf16(entry.text);
    }
    return {};
}

std::optional<VideoWallGravity> fromString(QStringView text, VideoWallGravity*)
{
    for (const auto& entry : kVideoWallGravityRawTexts) {
        if (text == QStringView(entry.text))
            return entry.value;
    }
    return std::nullopt;
}

const char* enumTypeName(VideoWallGravity*) { return "VideoWallGravity"; }

size_t qHash(VideoWallGravity value, size_t seed) noexcept
{
    return ::qHash(QStringView(toString(value)), seed);
}

}  // namespace tv::model
