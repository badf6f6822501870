#pragma once
// The test bench's display modes: Xvfb offers one mode per screen (its
// size) but takes more through RandR, as a monitor's list would give them.
// Adds modes to the output of an X screen of $DISPLAY and reads the mode
// that screen runs, on a connection of its own. Main thread.

#include <QList>
#include <QString>

#include <optional>

namespace tv::test {

struct TestMode {
    int width = 0;
    int height = 0;
    double refreshRate = 0;  // Hz
};

// Offers `modes` on the first output of X screen `screen` (a mode already
// there is kept); false, with `error` set, when the server refuses.
[[nodiscard]] bool addRandRModes(int screen, const QList<TestMode>& modes, QString* error);

struct RunningMode {
    int screenWidth = 0;  // the X screen's size
    int screenHeight = 0;
    int width = 0;  // the output's mode
    int height = 0;
    double refreshRate = 0;
};

// What X screen `screen` runs now; none without a display or RandR.
[[nodiscard]] std::optional<RunningMode> runningRandRMode(int screen);

}  // namespace tv::test
