#pragma once
// Keeping outputs in step with the connected screens: re-validating each
// output's bound screen (by display number first, by screen name second),
// and replacing the outputs by one per connected screen while keeping each
// position's keystone, slice and side overlaps. Pure functions on values;
// any thread.

#include "model/CanvasDisplayConfig.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tv::output {

// A connected screen as the routing sees it.
struct ConnectedScreen {
    std::optional<quint32> displayNumber;  // none: the screen cannot be bound
    QString name;
    QSizeF sizeInPoints;
    double devicePixelRatio = 1.0;
    std::optional<QString> colorSpaceName;
};

// Keeps a binding whose screen is still connected (taking its current
// name), rebinds an output to a free screen of its remembered name, and
// clears the binding otherwise. Outputs never bound stay unbound. Returns
// whether any output changed.
bool autoAssignPhysicalDisplays(QList<model::CanvasDisplayConfig>& displays, const QList<ConnectedScreen>& screens);

// One new output per screen, in screen order, unbound, named by position,
// sized to the screen's pixels; each carries over the keystone corners (all
// eight set), the slice and the left and right overlaps of the old output
// at its position. None without screens (the outputs then stay as they are).
[[nodiscard]] std::optional<QList<model::CanvasDisplayConfig>> displaysForConnectedScreens(
    const QList<model::CanvasDisplayConfig>& previous, const QList<ConnectedScreen>& screens);

// The selection after a refresh to `screenCount` outputs; none when it
// stays where it is.
[[nodiscard]] std::optional<qint64> selectionAfterRefresh(qint64 selectedIndex, qsizetype screenCount);

}  // namespace tv::output
