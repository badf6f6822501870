#pragma once
// OutputSignalType: what an output carries: the full picture, the fill only
// or the key only. A display stores it as its text in `signalType`; readers
// take an absent or unknown text as `color`. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class OutputSignalType {
    color,
    fillOnly,
    keyOnly,
};

inline constexpr std::array<OutputSignalType, 3> kAllOutputSignalTypes{
    OutputSignalType::color,
    OutputSignalType::fillOnly,
    OutputSignalType::keyOnly,
};

// "color", "fill" or "key".
[[nodiscard]] QString toString(OutputSignalType type);
// Exactly one of the three texts, case-sensitive; anything else is none.
[[nodiscard]] std::optional<OutputSignalType> fromString(QStringView text, OutputSignalType* /*tag*/);
[[nodiscard]] const char* enumTypeName(OutputSignalType* /*tag*/);
// Follows the raw text, so equal values hash alike.
[[nodiscard]] size_t qHash(OutputSignalType type, size_t seed = 0) noexcept;

// The title shown in the output patch bay.
[[nodiscard]] QString title(OutputSignalType type);

// How the output sinks read a display's stored text: absent or unknown is
// the full-colour picture.
[[nodiscard]] OutputSignalType signalTypeOrColor(const std::optional<QString>& text);

}  // namespace tv::model
