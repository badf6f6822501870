#pragma once
// DisplayModeSwitcher: lists a display's video modes and switches the
// display to one of them. The system's switcher (RandRDisplayModeSwitcher
// on X11) remembers the mode each display had before the program first
// switched it, also on disk, so that it can be put back when the display's
// output goes, at quit, or at the next start after a crash. Where the
// session cannot switch modes (Wayland, no RandR) the switcher says why in
// words and lists no modes. Tests give a recording fake. Main thread only.

#include <QHash>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace tv::platform {

struct DisplayMode {
    qint64 width = 0;   // pixels
    qint64 height = 0;  // pixels
    double refreshRate = 0;  // Hz; 0 when the system does not tell
    quint64 systemId = 0;    // the window system's own id of the mode; 0: none
    friend bool operator==(const DisplayMode&, const DisplayMode&) = default;
};

// What one switchDisplayMode did.
enum class DisplayModeSwitchOutcome {
    switched,        // the display runs the chosen mode
    noModes,         // the system lists no modes for the display
    sizeNotOffered,  // none of its modes has the size
    notConfigured,   // the configuration could not begin
    failed,          // the system refused the chosen mode
};

struct DisplayModeAttempt {
    qint64 width = 0;
    qint64 height = 0;
    DisplayModeSwitchOutcome outcome = DisplayModeSwitchOutcome::switched;
};

class DisplayModeSwitcher {
public:
    virtual ~DisplayModeSwitcher() = default;
    // The display's modes in the system's order; empty when none are known.
    [[nodiscard]] virtual QList<DisplayMode> allModes(quint32 display) const = 0;
    // Begins a configuration; false: nothing is configured.
    [[nodiscard]] virtual bool beginConfiguration() = 0;
    // Configures `display` with `mode` and completes; false when the
    // system refused it (the display keeps its mode).
    [[nodiscard]] virtual bool configureAndComplete(quint32 display, const DisplayMode& mode) = 0;
    // Why this session cannot switch display modes, in words for the
    // operator; empty when it can.
    [[nodiscard]] virtual QString unavailableReason() const { return {}; }
    // Puts every display switched by this program (in this run, or in an
    // earlier one that ended without doing so) back in its earlier mode.
    virtual void restorePreviousModes() {}
    // The same for one display; nothing when it was not switched.
    virtual void restorePreviousMode(quint32 /*display*/) {}

    // The last switch asked of `display`; none before the first.
    [[nodiscard]] std::optional<DisplayModeAttempt> lastAttempt(quint32 display) const;
    void recordAttempt(quint32 display, const DisplayModeAttempt& attempt);

    // A switcher of a session that cannot switch modes, saying `reason`.
    [[nodiscard]] static std::unique_ptr<DisplayModeSwitcher> unavailable(const QString& reason);

private:
    QHash<quint32, DisplayModeAttempt> attempts_;
};

// Of the modes of `width` x `height`, the one of the highest refresh rate
// (the earlier one on a tie); none when the size is not offered.
[[nodiscard]] std::optional<DisplayMode> bestDisplayMode(const QList<DisplayMode>& modes, qint64 width, qint64 height);
// Switches `display` to bestDisplayMode and records the outcome as the
// display's last attempt.
DisplayModeSwitchOutcome switchDisplayMode(DisplayModeSwitcher& switcher, qint64 width, qint64 height,
                                           quint32 display);

}  // namespace tv::platform
