#pragma once
// The symbols the views draw, from our own SVG files (src/ui/icons/,
// compiled in as :/icons/<name>.svg) in any colour: each file paints with
// "currentColor", which the colour given replaces. Main thread only.

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace tv::ui {

// `application` is the application's own icon, drawn in its own colours.
enum class Symbol {
    play, brightness, midiMap, undoHistory, settings, theme, close,
    display, sliders, lockShield, book, envelope, application,
    keyboard, folder, speaker, radioWaves, network, clock, lightbulb, sync,
    info, document, magnifier, copy, checkmark, chevronDown, chevronUp,
    restore, clearCircle, openExternal, seal, sparkles, hand,
    // The cue list, its rows and menus, and the preview monitor.
    lock, docBadgePlus, plusCircleFill, film, musicNote, photo, photoStack, timer, squareStack, loop, speakerSlash,
    speakerWave, trash, dragHandle, chevronRight, arrowDown, arrowUp, arrowLeft, arrowUpDown, pause, jump, circle,
    circleFill, checkmarkCircleFill, slashCircle, target, backward, forward, stop, waveform, link, folderGear,
    number,
    // The monitors, their cards and the popped-out canvas.
    pin, pinFill, closeCircle, displayPair, layers, windowOnRectangle, popOut, redock, fullScreen, video,
    arrowsUpDown, plus,
    // The output settings cards.
    aspectRatio, cableConnector, squareSplit, squareGrid, shuffle, square, squareFill, chartBars,
    // The compositor's toolbar, media browser and inspector.
    skipBackward, scissors, clipboard, distributeHorizontal, distributeVertical, flag, arrowBarLeft, arrowBarRight, arrowBarUp, arrowBarDown,
    arrowLeftRight, star, starFill, warning, lockOpen, diamond, diamondFill, videoBadgeWaveform, sparklesRectangleStack,
    // The error banner's and the log drawer's quick fix.
    arrowRightCircleFill
};

class SymbolIcon {
public:
    explicit SymbolIcon(Symbol symbol) : symbol_(symbol) {}

    // `size` in device-independent pixels; drawn at the screens' pixel ratio.
    [[nodiscard]] QPixmap pixmap(const QColor& color, int size, qreal devicePixelRatio = 1.0) const;
    [[nodiscard]] QIcon icon(const QColor& color, int size) const;
    // The resource the symbol comes from, ":/icons/<name>.svg".
    [[nodiscard]] QString resourcePath() const;
    // False when the resource is missing or does not parse as SVG.
    [[nodiscard]] bool isValid() const;

private:
    Symbol symbol_;
};

}  // namespace tv::ui
