#pragma once
// Where one output goes, as the patch bay reads it back from the routing
// model (the three bound indices, the bound screen, the virtual flag) and
// names it; the destinations it offers, in menu order. Pure functions of
// the routing manager and the connected screens. Main thread.

#include "output/ScreenProvider.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

struct OutputDestination {
    enum class Kind { unassigned, virtualDisplay, physicalDisplay, ndi, syphon, deckLink };
    Kind kind = Kind::unassigned;
    quint32 screenNumber = 0;  // physicalDisplay only

    friend bool operator==(const OutputDestination& a, const OutputDestination& b)
    {
        return a.kind == b.kind && (a.kind != Kind::physicalDisplay || a.screenNumber == b.screenNumber);
    }
};

struct DisplayChoice {
    quint32 screenNumber = 0;
    QString label;  // "<name> (<width>x<height>)"
};

struct OfferedDestination {
    OutputDestination destination;
    QString menuText;
};

// Frame sharing is PipeWire's here; the menu and the chips name it so.
inline const QString kFrameSharingMenuText = QStringLiteral("PipeWire Frame Sharing");
inline const QString kFrameSharingLabel = QStringLiteral("Frame Sharing");

// What the chip and the inspector say of an output patched to the SDI card
// while no card is present.
inline const QString kNoSdiCardShort = QStringLiteral("No SDI card");
inline const QString kNoSdiCardWarning =
    QStringLiteral("No SDI card is present: this output is sent nowhere until a card is installed.");

[[nodiscard]] OutputDestination currentDestination(const output::OutputRoutingManager& routing, qint64 index);
// The warning an output at `destination` carries: kNoSdiCardWarning for the
// SDI card while none is present, else empty.
[[nodiscard]] QString destinationWarning(const OutputDestination& destination, bool sdiAvailable);
[[nodiscard]] QString destinationLabel(const OutputDestination& destination, const QList<output::ScreenInfo>& screens);
// A screen's size in pixels: its geometry times its pixel ratio, truncated.
[[nodiscard]] QSize screenPixelSize(const output::ScreenInfo& screen);
// Every screen after the first (the primary is never offered).
[[nodiscard]] QList<DisplayChoice> connectedDisplayChoices(const QList<output::ScreenInfo>& screens);
[[nodiscard]] QList<OfferedDestination> offeredDestinations(const QList<output::ScreenInfo>& screens,
                                                            bool sdiAvailable);

}  // namespace tv::ui
