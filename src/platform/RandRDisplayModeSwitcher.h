#pragma once
// RandRDisplayModeSwitcher: switches the video mode of a screen of the X
// display through RandR 1.2 (libXrandr), on a connection of its own. A
// display number is turned into a RandR output by `locate` (the output's
// name and its place among the outputs of that name, counted over the X
// screens in order: Xvfb calls the output of every screen "screen").
// Switching grows or shrinks the X screen to hold the new mode, as xrandr
// does, under a server grab.
//
// Before the first switch of an output, the mode it runs is written to
// `stateFile` (JSON, replaced atomically), keyed by X display, screen and
// output; restorePreviousModes puts those modes back and forgets them. A
// program that died with a display switched finds the file at its next
// start and restores from it. X protocol errors of this connection are
// caught and make the call fail, never the process.
//
// systemDisplayModeSwitcher picks the switcher of the session: this one on
// X11 with RandR, else one that says in words why modes cannot switch
// (Wayland, no X display, no RandR). Main thread only.

#include "platform/DisplayModeSwitcher.h"

#include <QByteArray>
#include <QProcessEnvironment>

#include <functional>
#include <memory>

struct _XDisplay;

namespace tv::platform {

// Which RandR output shows a screen: its name and, among the outputs of
// that name that drive a CRTC, its place counted from 1.
struct RandROutputName {
    QString name;
    int occurrence = 1;
};

class RandRDisplayModeSwitcher final : public DisplayModeSwitcher {
public:
    struct Options {
        QByteArray xDisplay;  // empty: $DISPLAY
        QString stateFile;    // the modes to restore; empty: kept in memory only
        // The output of display number n; none: no screen of this session.
        std::function<std::optional<RandROutputName>(quint32)> locate;
    };

    // Null, with `whyNot` set, when the X display cannot be opened or has no
    // RandR 1.2.
    [[nodiscard]] static std::unique_ptr<RandRDisplayModeSwitcher> open(Options options, QString* whyNot);
    ~RandRDisplayModeSwitcher() override;

    QList<DisplayMode> allModes(quint32 display) const override;
    bool beginConfiguration() override;
    bool configureAndComplete(quint32 display, const DisplayMode& mode) override;
    void restorePreviousModes() override;
    void restorePreviousMode(quint32 display) override;

    // The X display's name as the records key it (":5", without a screen).
    [[nodiscard]] QString xDisplayName() const { return xDisplayName_; }

    struct PreviousMode {
        QString xDisplay;
        int screen = 0;
        QString output;
        DisplayMode mode;
        friend bool operator==(const PreviousMode&, const PreviousMode&) = default;
    };
    // The modes that restorePreviousModes would put back, this display's
    // and others' (read from the state file at opening).
    [[nodiscard]] const QList<PreviousMode>& previousModes() const { return previous_; }

private:
    struct Located;
    struct DisplayCloser {
        void operator()(_XDisplay* display) const;
    };

    RandRDisplayModeSwitcher(Options options, std::unique_ptr<_XDisplay, DisplayCloser> display);
    [[nodiscard]] std::optional<Located> locate(quint32 display) const;
    [[nodiscard]] std::optional<Located> findOutput(const QString& name, int occurrence, int onlyScreen) const;
    [[nodiscard]] QList<DisplayMode> modesOf(const Located& output) const;
    [[nodiscard]] std::optional<DisplayMode> currentMode(const Located& output) const;
    bool setCrtcMode(const Located& output, quint64 modeId);
    // Restores the records `which` picks among this X display's, and
    // forgets them.
    void restoreWhere(const std::function<bool(const PreviousMode&)>& which);
    void restoreOne(const PreviousMode& previous);
    void loadPrevious();
    void savePrevious() const;

    Options options_;
    std::unique_ptr<_XDisplay, DisplayCloser> display_;
    QString xDisplayName_;
    QList<PreviousMode> previous_;
};

// The session as it is asked about: Qt's platform plug-in and the
// environment. Defaults: this process's.
struct DisplaySession {
    QString platformName;  // empty: QGuiApplication::platformName()
    std::optional<QProcessEnvironment> environment;
};

[[nodiscard]] std::unique_ptr<DisplayModeSwitcher> systemDisplayModeSwitcher(RandRDisplayModeSwitcher::Options options,
                                                                             const DisplaySession& session = {});

// The operator's texts for a session that cannot switch modes.
inline const QString kWaylandCannotSwitchModes = QStringLiteral(
    "This Wayland session does not let programs switch display modes: the display keeps its mode.");
inline const QString kNoXDisplayCannotSwitchModes =
    QStringLiteral("This session has no X11 display to switch modes on: the display keeps its mode.");
inline const QString kNoRandRCannotSwitchModes = QStringLiteral(
    "The display server cannot switch display modes (it offers no RandR 1.2): the display keeps its mode.");

}  // namespace tv::platform
