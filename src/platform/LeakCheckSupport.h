#pragma once
// Support for the leak checker of the AddressSanitizer build; in any other
// build these functions do nothing.
// Main thread, once the process is done with its windows.

namespace tv::platform {

// Keeps the loaded GL driver modules mapped until the process ends. Closing
// the display unloads the driver before the leak checker runs at exit, and a
// block the driver leaked then has no module name for the suppressions
// (scripts/lsan.supp) to match, so a leak of the system's driver would fail
// the run. Returns how many modules it pinned.
int keepGpuDriversLoadedUntilExit();

// Calls keepGpuDriversLoadedUntilExit() when it goes, on every way out of
// its scope: declared after the QApplication, it goes before the display.
class GpuDriversKeptUntilExit {
public:
    GpuDriversKeptUntilExit() = default;
    GpuDriversKeptUntilExit(const GpuDriversKeptUntilExit&) = delete;
    GpuDriversKeptUntilExit& operator=(const GpuDriversKeptUntilExit&) = delete;
    ~GpuDriversKeptUntilExit() { (void)keepGpuDriversLoadedUntilExit(); }
};

}  // namespace tv::platform
