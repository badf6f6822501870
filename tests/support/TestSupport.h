#pragma once
// Helpers shared by every test suite: event-loop waiting and per-test
// temporary folders. Main thread only.

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <ostream>

namespace tv::test {

// Runs the Qt event loop until `condition` holds or `timeout` passes.
// Returns whether the condition held.
[[nodiscard]] bool waitUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));

// Runs the event loop for `duration`, processing queued calls and timers.
void pumpEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

// A temporary folder that exists for the life of the object.
class TempFolder {
public:
    TempFolder();
    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// libjack can deadlock in jack_client_close when many clients open and
// close at once (RtAudio opens one per device it looks at), which ctest's
// parallel runs would provoke; every test that talks to the JACK server
// therefore holds a QLockFile on this path while it does.
[[nodiscard]] QString jackTurnLockPath();

}  // namespace tv::test

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
