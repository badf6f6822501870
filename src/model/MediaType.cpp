/*
 * Converts MediaType to and from its case name through one table; toString, fromString and qHash
 * all read the same rows, so a name change alters stored text, parsing and hashes together.
 */
#include "model/MediaType.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// Texts equal the case names exactly, and documents store them, so renaming one stops older
// documents' cues from parsing.
constexpr auto kMediaTypeNames = enumTextTable<EnumText<MediaType>>({
    {MediaType::video, u"video"},
    {MediaType::audio, u"audio"},
    {MediaType::image, u"image"},
    {MediaType::imageSequence, u"imageSequence"},
    {MediaType::wait, u"wait"},
    {MediaType::group, u"group"},
    {MediaType::composition, u"composition"},
    {MediaType::ndiInput, u"ndiInput"},
    {MediaType::lowerThird, u"lowerThird"},
    {MediaType::captureDevice, u"captureDevice"},
    {MediaType::syphonInput, u"syphonInput"},
    {MediaType::generator, u"generator"},
    {MediaType::trackRouter, u"trackRouter"},
});
// Checked at compile time: row count must equal kAllMediaTypes and listsEveryCaseInOrder must
// hold.
static_assert(kMediaTypeNames.rows().size() == kAllMediaTypes.size() && kMediaTypeNames.listsEveryCaseInOrder());

}  // namespace

QString toString(MediaType type) { return kMediaTypeNames.toText(type); }

std::optional<MediaType> fromString(QStringView name, MediaType* /*tag*/)
{
    return kMediaTypeNames.fromText(name);
}

// Hashes the text, not the enum number, so reordering the enum does not change hashes.
size_t qHash(MediaType type, size_t seed) noexcept
{
    return ::qHash(kMediaTypeNames.textView(type), seed);
}

}  // namespace tv::model
