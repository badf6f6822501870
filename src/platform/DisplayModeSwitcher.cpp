/*
 * Picks a display mode for a requested size and drives a switcher through it, recording each
 * attempt's outcome per display in the switcher's own table. switchDisplayMode calls allModes,
 * bestDisplayMode, beginConfiguration and configureAndComplete in that order, and stops at the
 * first step that fails; unavailable() gives a switcher whose steps all fail.
 */
#include "platform/DisplayModeSwitcher.h"

namespace tv::platform {

namespace {

// Lists no modes and refuses to configure, so switchDisplayMode with it ends at noModes and never
// reaches beginConfiguration.
class UnavailableSwitcher final : public DisplayModeSwitcher {
public:
    explicit UnavailableSwitcher(QString reason) : reason_(std::move(reason)) {}
    QList<DisplayMode> allModes(quint32 /*display*/) const override { return {}; }
    bool beginConfiguration() override { return false; }
    bool configureAndComplete(quint32 /*display*/, const DisplayMode& /*mode*/) override { return false; }
    QString unavailableReason() const override { return reason_; }

private:
    QString reason_;
};

}  // namespace

std::optional<DisplayModeAttempt> DisplayModeSwitcher::lastAttempt(quint32 display) const
{
    const auto found = attempts_.constFind(display);
    if (found == attempts_.constEnd())
        return std::nullopt;
    return *found;
}

void DisplayModeSwitcher::recordAttempt(quint32 display, const DisplayModeAttempt& attempt)
{
    attempts_.insert(display, attempt);
}

std::unique_ptr<DisplayModeSwitcher> DisplayModeSwitcher::unavailable(const QString& reason)
{
    return std::make_unique<UnavailableSwitcher>(reason);
}

std::optional<DisplayMode> bestDisplayMode(const QList<DisplayMode>& modes, qint64 width, qint64 height)
{
    std::optional<DisplayMode> best;
    for (const DisplayMode& mode : modes) {
        if (mode.width != width || mode.height != height)
            continue;
        // The strict comparison keeps the earlier mode on a tie: of 1920x1080 at 60, 1920x1080 at
        // 50 and a second 1920x1080 at 60, asked for 1920x1080, the first is kept.
        if (!best || mode.refreshRate > best->refreshRate)
            best = mode;
    }
    return best;
}

DisplayModeSwitchOutcome switchDisplayMode(DisplayModeSwitcher& switcher, qint64 width, qint64 height,
                                           quint32 display)
{
    // The lambda is called at once so that each early return still goes on to recordAttempt below.
    const auto outcome = [&] {
        const QList<DisplayMode> modes = switcher.allModes(display);
        if (modes.isEmpty())
            return DisplayModeSwitchOutcome::noModes;
        const std::optional<DisplayMode> chosen = bestDisplayMode(modes, width, height);
        if (!chosen)
            return DisplayModeSwitchOutcome::sizeNotOffered;
        if (!switcher.beginConfiguration())
            return DisplayModeSwitchOutcome::notConfigured;
        return switcher.configureAndComplete(display, *chosen) ? DisplayModeSwitchOutcome::switched
                                                               : DisplayModeSwitchOutcome::failed;
    }();
    // Replaces the display's earlier attempt, whatever the outcome, noModes included.
    switcher.recordAttempt(display, DisplayModeAttempt{width, height, outcome});
    return outcome;
}

}  // namespace tv::platform
