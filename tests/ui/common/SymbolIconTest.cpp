// The views' symbols: every one comes from a compiled-in SVG that parses,
// and is drawn in the colour asked for, at the pixel ratio asked for.

#include "ui/common/SymbolIcon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tv::ui {
namespace {

constexpr Symbol kAllSymbols[] = {Symbol::play,       Symbol::brightness, Symbol::midiMap, Symbol::undoHistory,
                                  Symbol::settings,   Symbol::theme,      Symbol::close,   Symbol::display,
                                  Symbol::sliders,    Symbol::lockShield, Symbol::book,    Symbol::envelope,
                                  Symbol::keyboard, Symbol::folder, Symbol::speaker, Symbol::radioWaves, Symbol::network,
                                  Symbol::clock, Symbol::lightbulb, Symbol::sync, Symbol::info, Symbol::document,
                                  Symbol::magnifier, Symbol::copy, Symbol::checkmark, Symbol::chevronDown,
                                  Symbol::chevronUp, Symbol::restore, Symbol::clearCircle, Symbol::openExternal,
                                  Symbol::seal, Symbol::sparkles, Symbol::hand,
                                  // the cue list, its rows and menus, and the preview monitor
                                  Symbol::lock, Symbol::docBadgePlus, Symbol::plusCircleFill, Symbol::film,
                                  Symbol::musicNote, Symbol::photo, Symbol::photoStack, Symbol::timer,
                                  Symbol::squareStack, Symbol::loop, Symbol::speakerSlash, Symbol::speakerWave,
                                  Symbol::trash, Symbol::dragHandle, Symbol::chevronRight, Symbol::arrowDown,
                                  Symbol::arrowUp, Symbol::arrowLeft, Symbol::arrowUpDown, Symbol::pause,
                                  Symbol::jump, Symbol::circle, Symbol::circleFill, Symbol::checkmarkCircleFill,
                                  Symbol::slashCircle, Symbol::target, Symbol::backward, Symbol::forward,
                                  Symbol::stop, Symbol::waveform, Symbol::link, Symbol::folderGear, Symbol::number,
                                  // the monitors, their cards and the popped-out canvas
                                  Symbol::pin, Symbol::pinFill, Symbol::closeCircle, Symbol::displayPair,
                                  Symbol::layers, Symbol::windowOnRectangle, Symbol::popOut, Symbol::redock,
                                  Symbol::fullScreen, Symbol::video, Symbol::arrowsUpDown, Symbol::plus,
                                  // the output settings cards
                                  Symbol::aspectRatio, Symbol::cableConnector, Symbol::squareSplit,
                                  Symbol::squareGrid, Symbol::shuffle, Symbol::square, Symbol::squareFill,
                                  Symbol::chartBars,
                                  // the compositor's toolbar, media browser and inspector
                                  Symbol::skipBackward, Symbol::scissors, Symbol::clipboard, Symbol::distributeHorizontal, Symbol::distributeVertical, Symbol::flag,
                                  Symbol::arrowBarLeft, Symbol::arrowBarRight, Symbol::arrowLeftRight, Symbol::star, Symbol::starFill,
                                  Symbol::warning, Symbol::lockOpen, Symbol::diamond, Symbol::diamondFill,
                                  Symbol::videoBadgeWaveform, Symbol::sparklesRectangleStack,
                                  Symbol::arrowRightCircleFill};

// How many pixels of `image` are `colour` (alpha ignored) and fully opaque.
int opaquePixelsOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor at = image.pixelColor(x, y);
            if (at.alpha() == 255 && at.rgb() == colour.rgb())
                ++count;
        }
    return count;
}

TEST(SymbolIcon, EverySymbolIsDrawnInTheColourAskedFor)
{
    for (Symbol symbol : kAllSymbols) {
        const SymbolIcon icon(symbol);
        ASSERT_TRUE(icon.isValid()) << icon.resourcePath().toStdString();
        for (const QColor colour : {QColor(255, 59, 48), QColor(Qt::white)}) {
            const QImage image = icon.pixmap(colour, 16).toImage();
            EXPECT_EQ(image.size(), QSize(16, 16));
            EXPECT_GT(opaquePixelsOf(image, colour), 4) << icon.resourcePath().toStdString();
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the corner stays clear: " << icon.resourcePath().toStdString();
        }
    }
}

TEST(SymbolIcon, HighDensityScreensGetMorePixelsForTheSameSize)
{
    const QPixmap pixmap = SymbolIcon(Symbol::settings).pixmap(Qt::green, 12, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(24, 24));
    EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(12, 12));
    EXPECT_GT(opaquePixelsOf(pixmap.toImage(), Qt::green), 40);
}

TEST(SymbolIcon, TheApplicationIconKeepsItsOwnColours)
{
    const SymbolIcon icon(Symbol::application);
    ASSERT_TRUE(icon.isValid());
    const QImage image = icon.pixmap(Qt::red, 64).toImage();
    int opaque = 0;
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor at = image.pixelColor(x, y);
            opaque += at.alpha() == 255;
            red += at.alpha() == 255 && at.rgb() == QColor(Qt::red).rgb();
        }
    EXPECT_GT(opaque, 64 * 64 / 4);
    EXPECT_LT(red, opaque / 2) << "the colour asked for does not repaint the icon";
}

}  // namespace
}  // namespace tv::ui
