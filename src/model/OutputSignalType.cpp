#include "model/OutputSignalType.h"

#include <QHashFunctions>

namespace tv::model {

namespace {

struct SignalTexts {
    OutputSignalType type;
    const char16_t* text;
    const char16_t* title;
};

constexpr SignalTexts kSignalTexts[] = {
    {OutputSignalType::color, u"color", u"Full Composite (RGB+A)"},
    {OutputSignalType::fillOnly, u"fill", u"Fill Only (Solid RGB)"},
    {OutputSignalType::keyOnly, u"key", u"Key Matte Only (Alpha as Grayscale)"},
};

const SignalTexts* signalTypeTextsOf(OutputSignalType type)
{
    for (const auto& entry : kSignalTexts) {
        if (entry.type == type)
            return &entry;
    }
    return nullptr;
}

}  // namespace

QString toString(OutputSignalType type)
{
    const SignalTexts* texts = signalTypeTextsOf(type);
    return texts ? QString::fromUtf16(texts->text) : QString();
}

std::optional<OutputSignalType> fromString(QStringView text, OutputSignalType*)
{
    for (const auto& entry : kSignalTexts) {
        if (text == QStringView(entry.text))
            return entry.type;
    }
    return std::nullopt;
}

const char* enumTypeName(OutputSignalType*) { return "OutputSignalType"; }

size_t qHash(OutputSignalType type, size_t seed) noexcept
{
    return ::qHash(QStringView(toString(type)), seed);
}

QString title(OutputSignalType type)
{
    const SignalTexts* texts = signalTypeTextsOf(type);
    return texts ? QString::fromUtf16(texts->title) : QString();
}

OutputSignalType signalTypeOrColor(const std::optional<QString>& text)
{
    if (!text)
        return OutputSignalType::color;
    return fromString(*text, static_cast<OutputSignalType*>(nullptr)).value_or(OutputSignalType::color);
}

}  // namespace tv::model
