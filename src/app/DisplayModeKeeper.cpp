/*
 * Restores a display's mode through the switcher once no canvas output of the followed routing is
 * bound to it. follow() snapshots the bound displays and connects canvasDisplaysChanged; each
 * burst of changes runs one zero-delay check that restores the displays missing from the new set
 * and replaces the snapshot.
 */
#include "app/DisplayModeKeeper.h"

#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingManager.h"
#include "output/ScreenProvider.h"
#include "platform/DisplayModeSwitcher.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/RandRDisplayModeSwitcher.h"

#include <QStandardPaths>

namespace tv::app {

namespace {

QSet<quint32> boundDisplays(const output::OutputRoutingManager& routing)
{
    QSet<quint32> bound;
    for (const model::CanvasDisplayConfig& output : routing.canvasDisplays()) {
        if (output.boundPhysicalDisplayID)
            bound.insert(*output.boundPhysicalDisplayID);
    }
    return bound;
}

}  // namespace

std::optional<platform::RandROutputName> randROutputOf(const QList<output::ScreenInfo>& screens, quint32 display)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens[i].displayNumber != display)
            continue;
        // Occurrence counts from 1 among same-named screens: for screens named X, Y, X, the third
        // one is X with occurrence 2.
        int occurrence = 1;
        for (qsizetype earlier = 0; earlier < i; ++earlier) {
            if (screens[earlier].identity.name == screens[i].identity.name)
                ++occurrence;
        }
        return platform::RandROutputName{screens[i].identity.name, occurrence};
    }
    return std::nullopt;
}

DisplayModeKeeper::DisplayModeKeeper(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    Q_ASSERT(options_.modes);
    // Without a supplied scheduler the keeper makes and owns a QTimer-based one, so
    // scheduleBindingCheck always has a scheduler.
    if (!options_.scheduler) {
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        options_.scheduler = ownScheduler_.get();
    }
}

DisplayModeKeeper::~DisplayModeKeeper() = default;

QString DisplayModeKeeper::stateFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/display-modes-to-restore.json");
}

void DisplayModeKeeper::follow(output::OutputRoutingManager& routing)
{
    // Drops the connections to a routing followed before, so only the newest one triggers checks.
    if (routing_)
        disconnect(routing_, nullptr, this, nullptr);
    routing_ = &routing;
    bound_ = boundDisplays(routing);
    connect(&routing, &output::OutputRoutingManager::canvasDisplaysChanged, this,
            &DisplayModeKeeper::scheduleBindingCheck);
}

void DisplayModeKeeper::restoreAll()
{
    options_.modes->restorePreviousModes();
}

void DisplayModeKeeper::scheduleBindingCheck()
{
    // Changes within one turn share one check, so a display unbound and bound again before it runs
    // is in both sets and keeps its mode.
    if (checkPending_)
        return;
    checkPending_ = true;
    options_.scheduler->schedule(std::chrono::nanoseconds::zero(), this, [this] {
        checkPending_ = false;
        checkBindings();
    });
}

void DisplayModeKeeper::checkBindings()
{
    // routing_ is a QPointer: a destroyed routing reads as null and nothing is restored.
    if (!routing_)
        return;
    const QSet<quint32> bound = boundDisplays(*routing_);
    for (const quint32 display : std::as_const(bound_)) {
        if (!bound.contains(display))
            options_.modes->restorePreviousMode(display);
    }
    bound_ = bound;
}

}  // namespace tv::app
