#pragma once
// The program output windows as the hub drives them: when the connected
// screens change while the program output is on, every window is closed
// and the windows are opened again for the current screens. Main thread
// only.

namespace tv::playout {

class OutputWindows {
public:
    virtual ~OutputWindows() = default;

    // One window per canvas output (or one on the selected screen); marks
    // the program output active and starts SDI.
    virtual void openOutputWindows() = 0;
    // Closes every window; the program output goes inactive and SDI stops.
    virtual void closeAllWindows() = 0;
    // The settings changed: re-levels every open window (floating while
    // `alwaysOnTop`), re-colours them (10-bit Display P3 while
    // `isWideGamut`). Inert by default.
    virtual void applyAlwaysOnTop(bool alwaysOnTop) { (void)alwaysOnTop; }
    virtual void applyColorSpace(bool isWideGamut) { (void)isWideGamut; }
};

}  // namespace tv::playout
