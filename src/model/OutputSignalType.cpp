/*
 * Keeps one table holding a raw text and a title for each OutputSignalType: toString, fromString
 * and qHash use the text column, title uses the title column, and signalTypeOrColor wraps
 * fromString with a fall back to color.
 */
#include "model/OutputSignalType.h"

#include "model/EnumTextTable.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

// Raw text and case name can differ, as "fill" for fillOnly and "key" for keyOnly, so stored text
// is not the enum name.
struct SignalTexts {
    OutputSignalType value;
    const char16_t* text;
    const char16_t* title;
};

constexpr auto kSignalTexts = enumTextTable<SignalTexts>({
    {OutputSignalType::color, u"color", u"Full Composite (RGB+A)"},
    {OutputSignalType::fillOnly, u"fill", u"Fill Only (Solid RGB)"},
    {OutputSignalType::keyOnly, u"key", u"Key Matte Only (Alpha as Grayscale)"},
});

}  // namespace

QString toString(OutputSignalType type) { return kSignalTexts.toText(type); }

std::optional<OutputSignalType> fromString(QStringView text, OutputSignalType*)
{
    return kSignalTexts.fromText(text);
}

const char* enumTypeName(OutputSignalType*) { return "OutputSignalType"; }

size_t qHash(OutputSignalType type, size_t seed) noexcept
{
    return ::qHash(kSignalTexts.textView(type), seed);
}

QString title(OutputSignalType type)
{
    const SignalTexts* texts = kSignalTexts.find(type);
    // A case with no row gives an empty QString rather than failing.
    return texts ? QString::fromUtf16(texts->title) : QString();
}

// Absent gives color; "Fill" does not match the case-sensitive "fill" and also gives color; "key"
// gives keyOnly.
OutputSignalType signalTypeOrColor(const std::optional<QString>& text)
{
    if (!text)
        return OutputSignalType::color;
    return fromString(*text, static_cast<OutputSignalType*>(nullptr)).value_or(OutputSignalType::color);
}

}  // namespace tv::model
