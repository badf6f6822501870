#pragma once
// DisplayModeSwitcher: lists a display's video modes and switches the
// display to one of them, permanently. On Linux under X the window system
// gives the program no mode list of its own screens, so the standard
// switcher lists none and a display always keeps its mode; tests give a
// recording fake. Main thread only.

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tv::platform {

struct DisplayMode {
    qint64 width = 0;   // pixels
    qint64 height = 0;  // pixels
    double refreshRate = 0;  // Hz
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

class DisplayModeSwitcher {
public:
    virtual ~DisplayModeSwitcher() = default;
    // The display's modes in the system's order; empty when none are known.
    [[nodiscard]] virtual QList<DisplayMode> allModes(quint32 display) const = 0;
    // Begins a configuration; false: nothing is configured.
    [[nodiscard]] virtual bool beginConfiguration() = 0;
    // Configures `display` with `mode` and completes permanently.
    virtual void configureAndComplete(quint32 display, const DisplayMode& mode) = 0;

    // The switcher of this system: it lists no modes.
    [[nodiscard]] static DisplayModeSwitcher& standard();
};

// Of the modes of `width` x `height`, the one of the highest refresh rate
// (the earlier one on a tie); none when the size is not offered.
[[nodiscard]] std::optional<DisplayMode> bestDisplayMode(const QList<DisplayMode>& modes, qint64 width, qint64 height);
// Switches `display` to bestDisplayMode; returns whether it configured one.
bool switchDisplayMode(DisplayModeSwitcher& switcher, qint64 width, qint64 height, quint32 display);

}  // namespace tv::platform
