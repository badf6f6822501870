/*
 * Converts VideoWallGravity to and from its lower-case raw text through one table, which also
 * feeds the hash.
 */
#include "model/VideoWallGravity.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// Routing settings store these texts, so renaming one makes fromString refuse settings saved with
// the old text.
constexpr auto kVideoWallGravityRawTexts = enumTextTable<EnumText<VideoWallGravity>>({
    {VideoWallGravity::fit, u"fit"},
    {VideoWallGravity::fill, u"fill"},
    {VideoWallGravity::stretch, u"stretch"},
    {VideoWallGravity::custom, u"custom"},
});

}  // namespace

QString toString(VideoWallGravity value) { return kVideoWallGravityRawTexts.toText(value); }

std::optional<VideoWallGravity> fromString(QStringView text, VideoWallGravity*)
{
    return kVideoWallGravityRawTexts.fromText(text);
}

const char* enumTypeName(VideoWallGravity*) { return "VideoWallGravity"; }

size_t qHash(VideoWallGravity value, size_t seed) noexcept
{
    return ::qHash(kVideoWallGravityRawTexts.textView(value), seed);
}

}  // namespace tv::model
