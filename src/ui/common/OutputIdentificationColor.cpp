/*
 * Maps an output's position to a colour. The first eight positions index a fixed palette that is
 * built once. Later positions get generated HSV colours, so there is a colour for any number of
 * outputs.
 */
#include "ui/common/OutputIdentificationColor.h"

#include <array>

namespace tv::ui {

namespace {

constexpr qint64 kPaletteSize = 8;
constexpr double kGeneratedSaturation = 0.78;
constexpr double kBrightCycle = 0.95;
constexpr double kDarkCycle = 0.62;

const std::array<QColor, kPaletteSize>& identificationPalette()
{
    // A function-local static: made once, safe against concurrent first use.
    static const std::array<QColor, kPaletteSize> palette{
        QColor::fromRgbF(0.00F, 0.64F, 1.00F), QColor::fromRgbF(0.00F, 0.94F, 1.00F),
        QColor::fromRgbF(0.00F, 1.00F, 0.52F), QColor::fromRgbF(1.00F, 0.84F, 0.00F),
        QColor::fromRgbF(1.00F, 0.35F, 0.85F), QColor::fromRgbF(1.00F, 0.55F, 0.00F),
        QColor::fromRgbF(0.68F, 0.35F, 1.00F), QColor::fromRgbF(0.20F, 0.90F, 0.90F),
    };
    return palette;
}

}  // namespace

QColor outputIdentificationColor(qint64 index)
{
    const auto& palette = identificationPalette();
    if (index < 0)
        return palette[0];
    if (index < kPaletteSize)
        return palette[static_cast<size_t>(index)];
    // Position 8 gives n=0: cycle 0, slot 0, hue 1/16 (22.5°), bright. Position 17 gives n=9:
    // cycle 1, slot 1, hue 3/16 (67.5°), dark.
    const qint64 n = index - kPaletteSize;
    const qint64 cycle = n / kPaletteSize;
    const qint64 slot = n % kPaletteSize;
    const double hue = (static_cast<double>(slot) + 0.5) / static_cast<double>(kPaletteSize);
    // Saturation stays at 0.78. Value alternates with the cycle's parity: even cycles use 0.95 and
    // odd cycles use 0.62.
    return QColor::fromHsvF(static_cast<float>(hue), static_cast<float>(kGeneratedSaturation),
                            static_cast<float>(cycle % 2 == 0 ? kBrightCycle : kDarkCycle));
}

}  // namespace tv::ui
