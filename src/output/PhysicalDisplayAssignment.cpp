/*
 * Implements the screen-matching steps on plain lists. autoAssignPhysicalDisplays checks each
 * bound output against the screens in place, by display number and then by name.
 * displaysForConnectedScreens builds a new list and copies the layout fields from the old output
 * at the same index. selectionAfterRefresh pulls the selection back inside the new count. The
 * helpers test whether a screen is held, turn points into clamped pixels and copy the layout.
 */
#include "output/PhysicalDisplayAssignment.h"

#include "output/CanvasGeometry.h"

#include <QUuid>

#include <algorithm>
#include <cmath>

namespace tv::output {

namespace {

const QString kDefaultColorSpace = QStringLiteral("Display P3");

// Unbound outputs never match. The output being rechecked still holds its lost number, so it never
// blocks a screen of its own name.
bool isHeldByAnOutput(const QList<model::CanvasDisplayConfig>& displays, quint32 number)
{
    return std::any_of(displays.begin(), displays.end(), [number](const model::CanvasDisplayConfig& d) {
        return d.boundPhysicalDisplayID == number;
    });
}

// Whole pixels of a side in points; nonsense sizes give 0.
qint64 pixels(double points, double ratio)
{
    const double value = points * ratio;
    if (!std::isfinite(value) || value <= 0.0)
        return 0;
    // Capping at 9.0e18 before the cast keeps the value inside qint64's range. For example, 1440
    // points at ratio 2 gives 2880, which is then capped at kMaximumCanvasSide.
    return std::min(static_cast<qint64>(std::min(value, 9.0e18)), kMaximumCanvasSide);
}

// The corners are read through keystoneCorner(), so all eight fields are written from what that
// accessor returns. The id, names, model, resolution and colour space stay as they were on the
// fresh output.
void carryOver(model::CanvasDisplayConfig& fresh, const model::CanvasDisplayConfig& old)
{
    using Corner = model::CanvasDisplayConfig::KeystoneCorner;
    const QPointF tl = old.keystoneCorner(Corner::topLeft);
    const QPointF tr = old.keystoneCorner(Corner::topRight);
    const QPointF bl = old.keystoneCorner(Corner::bottomLeft);
    const QPointF br = old.keystoneCorner(Corner::bottomRight);
    fresh.keystoneTLX = tl.x();
    fresh.keystoneTLY = tl.y();
    fresh.keystoneTRX = tr.x();
    fresh.keystoneTRY = tr.y();
    fresh.keystoneBLX = bl.x();
    fresh.keystoneBLY = bl.y();
    fresh.keystoneBRX = br.x();
    fresh.keystoneBRY = br.y();
    fresh.sliceOriginX = old.sliceOriginX;
    fresh.sliceOriginY = old.sliceOriginY;
    fresh.sliceWidth = old.sliceWidth;
    fresh.sliceHeight = old.sliceHeight;
    fresh.blendOverlapLeft = old.blendOverlapLeft;
    fresh.blendOverlapRight = old.blendOverlapRight;
}

}  // namespace

bool autoAssignPhysicalDisplays(QList<model::CanvasDisplayConfig>& displays, const QList<ConnectedScreen>& screens)
{
    bool changed = false;
    for (model::CanvasDisplayConfig& display : displays) {
        if (!display.boundPhysicalDisplayID)
            continue;
        const quint32 bound = *display.boundPhysicalDisplayID;
        // Screens without a display number never match a bound number.
        const auto same = std::find_if(screens.begin(), screens.end(),
                                       [bound](const ConnectedScreen& s) { return s.displayNumber == bound; });
        if (same != screens.end()) {
            // Only a changed name counts as a change; a binding that is kept and renamed the same
            // does not.
            changed |= display.hardwareModel != same->name;
            display.hardwareModel = same->name;
            continue;
        }
        std::optional<quint32> rebound;
        // Fallback: the first numbered screen with the remembered name that no output holds.
        if (!display.hardwareModel.isEmpty()) {
            for (const ConnectedScreen& screen : screens) {
                if (screen.name != display.hardwareModel || !screen.displayNumber)
                    continue;
                if (!isHeldByAnOutput(displays, *screen.displayNumber)) {
                    rebound = screen.displayNumber;
                    break;
                }
            }
        }
        // The old number was not found, so the binding always changes here, either rebound or
        // cleared.
        display.boundPhysicalDisplayID = rebound;
        changed = true;
    }
    return changed;
}

std::optional<QList<model::CanvasDisplayConfig>> displaysForConnectedScreens(
    const QList<model::CanvasDisplayConfig>& previous, const QList<ConnectedScreen>& screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    QList<model::CanvasDisplayConfig> displays;
    displays.reserve(screens.size());
    for (qsizetype index = 0; index < screens.size(); ++index) {
        const ConnectedScreen& screen = screens[index];
        const QString position = QString::number(index + 1);
        model::CanvasDisplayConfig fresh;
        // Each refresh makes new ids, so ids do not survive a refresh.
        fresh.id = QUuid::createUuid();
        fresh.name = QStringLiteral("Output ") + position;
        fresh.roleLabel = QStringLiteral("OUT ") + position;
        fresh.hardwareModel = screen.name;
        fresh.resolution = resolutionText(pixels(screen.sizeInPoints.width(), screen.devicePixelRatio),
                                          pixels(screen.sizeInPoints.height(), screen.devicePixelRatio));
        // Display P3 is used both when no name is given and when the given name is empty.
        fresh.colorSpace = screen.colorSpaceName.value_or(kDefaultColorSpace);
        if (fresh.colorSpace.isEmpty())
            fresh.colorSpace = kDefaultColorSpace;
        // Positions past the old list keep the fresh defaults.
        if (index < previous.size())
            carryOver(fresh, previous[index]);
        displays.append(fresh);
    }
    return displays;
}

std::optional<qint64> selectionAfterRefresh(qint64 selectedIndex, qsizetype screenCount)
{
    // Examples: selected 3 with 2 screens gives 1; with 0 screens it gives 0; selected 1 with 2
    // screens gives none. A negative selection also gives none.
    if (selectedIndex < screenCount)
        return std::nullopt;
    return std::max<qint64>(screenCount - 1, 0);
}

}  // namespace tv::output
