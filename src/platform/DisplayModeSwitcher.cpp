#include "platform/DisplayModeSwitcher.h"

namespace tv::platform {

namespace {

class NoModesSwitcher final : public DisplayModeSwitcher {
public:
    QList<DisplayMode> allModes(quint32 /*display*/) const override { return {}; }
    bool beginConfiguration() override { return false; }
    void configureAndComplete(quint32 /*display*/, const DisplayMode& /*mode*/) override {}
};

}  // namespace

DisplayModeSwitcher& DisplayModeSwitcher::standard()
{
    static NoModesSwitcher switcher;
    return switcher;
}

std::optional<DisplayMode> bestDisplayMode(const QList<DisplayMode>& modes, qint64 width, qint64 height)
{
    std::optional<DisplayMode> best;
    for (const DisplayMode& mode : modes) {
        if (mode.width != width || mode.height != height)
            continue;
        if (!best || mode.refreshRate > best->refreshRate)
            best = mode;
    }
    return best;
}

bool switchDisplayMode(DisplayModeSwitcher& switcher, qint64 width, qint64 height, quint32 display)
{
    const QList<DisplayMode> modes = switcher.allModes(display);
    if (modes.isEmpty())
        return false;
    const std::optional<DisplayMode> chosen = bestDisplayMode(modes, width, height);
    if (!chosen || !switcher.beginConfiguration())
        return false;
    switcher.configureAndComplete(display, *chosen);
    return true;
}

}  // namespace tv::platform
