#pragma once
// The eight test patterns a generator cue or compositor generator layer can
// hold, stored by raw value ("smpte_bars"), with the texts the browsers and
// inspector show. The drawing itself lives with the media code. Any thread.

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>

namespace tv::model {

enum class GeneratorPatternType {
    colorBarsSMPTE,
    colorBarsEBU,
    alignmentGrid,
    checkerboard,
    luminanceRamp,
    solidBlack,
    solidWhite,
    solidColor,
};

inline constexpr std::array<GeneratorPatternType, 8> kAllGeneratorPatternTypes = {
    GeneratorPatternType::colorBarsSMPTE, GeneratorPatternType::colorBarsEBU, GeneratorPatternType::alignmentGrid,
    GeneratorPatternType::checkerboard,   GeneratorPatternType::luminanceRamp, GeneratorPatternType::solidBlack,
    GeneratorPatternType::solidWhite,     GeneratorPatternType::solidColor,
};

// The raw value, also the pattern name the renderer draws by.
[[nodiscard]] QString toString(GeneratorPatternType type);
// Exact, case-sensitive raw values only.
[[nodiscard]] std::optional<GeneratorPatternType> fromString(QStringView rawValue, GeneratorPatternType* /*tag*/);
[[nodiscard]] constexpr const char* enumTypeName(GeneratorPatternType* /*tag*/) { return "GeneratorPatternType"; }
[[nodiscard]] size_t qHash(GeneratorPatternType type, size_t seed = 0) noexcept;

[[nodiscard]] QString displayName(GeneratorPatternType type);
[[nodiscard]] QString category(GeneratorPatternType type);
// A symbol-image name; views map it to an icon of their own.
[[nodiscard]] QString symbolName(GeneratorPatternType type);

}  // namespace tv::model
