/*
 * Works out which destination an output index is patched to, names that destination for the chips
 * and inspector, and builds the list of destinations the Output menu offers. The routing manager
 * holds the Syphon, DeckLink and NDI bound indices, and each canvas display holds a bound screen
 * and a virtual flag. currentDestination reads these in that order, and the first match wins.
 * Physical screens count as connected only when they come after the first screen and have a
 * display number other than 0.
 */
#include "ui/patchbay/OutputDestination.h"

#include "output/OutputRoutingManager.h"

namespace tv::ui {

OutputDestination currentDestination(const output::OutputRoutingManager& routing, qint64 index)
{
    using Kind = OutputDestination::Kind;
    // An output bound to a shared stream reports that stream even if it also has a bound screen,
    // because these checks run before the canvas display is looked at.
    if (routing.syphonBoundOutputIndex() == index)
        return {Kind::syphon};
    if (routing.deckLinkBoundOutputIndex() == index)
        return {Kind::deckLink};
    if (routing.ndiBoundOutputIndex() == index)
        return {Kind::ndi};
    const auto& outputs = routing.canvasDisplays();
    // A negative or too-large index skips the display lookup and ends as unassigned.
    if (index >= 0 && index < outputs.size()) {
        const model::CanvasDisplayConfig& output = outputs[index];
        // A bound screen takes precedence over the virtual flag, and an unset flag counts as
        // false.
        if (output.boundPhysicalDisplayID)
            return {Kind::physicalDisplay, *output.boundPhysicalDisplayID};
        if (output.isVirtualDisplay.value_or(false))
            return {Kind::virtualDisplay};
    }
    return {Kind::unassigned};
}

QString destinationWarning(const OutputDestination& destination, bool sdiAvailable)
{
    return destination.kind == OutputDestination::Kind::deckLink && !sdiAvailable ? kNoSdiCardWarning : QString();
}

QString destinationLabel(const OutputDestination& destination, const QList<output::ScreenInfo>& screens)
{
    using Kind = OutputDestination::Kind;
    switch (destination.kind) {
    case Kind::unassigned:
        return QStringLiteral("Unpatched");
    case Kind::virtualDisplay:
        return QStringLiteral("Virtual Display");
    case Kind::ndi:
        return QStringLiteral("NDI");
    case Kind::syphon:
        return kFrameSharingLabel;
    case Kind::deckLink:
        return QStringLiteral("BMD SDI");
    case Kind::physicalDisplay:
        for (const output::ScreenInfo& screen : screens) {
            // A display number of 0 never matches, so a destination with screenNumber 0 or a
            // screen that is no longer connected falls back to "Display".
            if (screen.displayNumber != 0 && screen.displayNumber == destination.screenNumber)
                return screen.displayName;
        }
        return QStringLiteral("Display");
    }
    return {};
}

QSize screenPixelSize(const output::ScreenInfo& screen)
{
    // The result is truncated, not rounded: a width of 1366 at ratio 1.5 gives 2049, and 1280 ×
    // 720 at ratio 2 gives 2560 × 1440.
    return {static_cast<int>(screen.geometry.width() * screen.devicePixelRatio),
            static_cast<int>(screen.geometry.height() * screen.devicePixelRatio)};
}

QList<DisplayChoice> connectedDisplayChoices(const QList<output::ScreenInfo>& screens)
{
    QList<DisplayChoice> choices;
    // Starts at 1, so the first screen is never listed. A connected screen named "Side" at 1280 ×
    // 720 and ratio 2 becomes "Side (2560x1440)".
    for (qsizetype i = 1; i < screens.size(); ++i) {
        const output::ScreenInfo& screen = screens[i];
        if (screen.displayNumber == 0)
            continue;
        const QSize size = screenPixelSize(screen);
        choices.append({screen.displayNumber,
                        QStringLiteral("%1 (%2x%3)").arg(screen.displayName).arg(size.width()).arg(size.height())});
    }
    return choices;
}

QList<OfferedDestination> offeredDestinations(const QList<output::ScreenInfo>& screens, bool sdiAvailable)
{
    using Kind = OutputDestination::Kind;
    // Menu order is fixed as Not Assigned, Virtual Display, each connected screen, NDI, frame
    // sharing, then SDI only when a card is present. Because an SDI-bound output finds no SDI item
    // when no card is present, the menu shows no selection for it.
    QList<OfferedDestination> offered{{{Kind::unassigned}, QStringLiteral("Not Assigned")},
                                      {{Kind::virtualDisplay}, QStringLiteral("Virtual Display")}};
    for (const DisplayChoice& choice : connectedDisplayChoices(screens))
        offered.append({{Kind::physicalDisplay, choice.screenNumber}, choice.label});
    offered.append({{Kind::ndi}, QStringLiteral("NDI\u2122")});
    offered.append({{Kind::syphon}, kFrameSharingMenuText});
    if (sdiAvailable)
        offered.append({{Kind::deckLink}, QStringLiteral("BMD SDI / DeckLink")});
    return offered;
}

}  // namespace tv::ui
