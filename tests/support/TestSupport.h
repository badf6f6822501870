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

// How many times longer work takes under the sanitizers than in the plain
// build: for deadlines of real work, such as starting the application or a
// process's first GPU jobs (llvmpipe compiles their shaders through the
// sanitizers' allocator).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr int kSanitizerSlowdown = 3;
#else
inline constexpr int kSanitizerSlowdown = 1;
#endif

// How long a test waits for the application it started to get somewhere: a
// start of the whole program on a loaded machine.
inline constexpr std::chrono::seconds kApplicationStartDeadline = std::chrono::seconds(20) * kSanitizerSlowdown;

// The folder of the test media that scripts/fixtures.sh makes: the one
// CTest names in TV_FIXTURE_DIR, else the one the build made for this
// program (found from the program's folder, for a program started by hand).
[[nodiscard]] QString fixtureFolder();

// A temporary folder that exists for the life of the object.
class TempFolder {
public:
    TempFolder();
    [[nodiscard]] QString path() const { return dir_.path(); }
    [[nodiscard]] QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

// Tests that talk to a JACK server: their suite name contains "Jack"
// (RtAudioJack, JackDeviceListerTest, ToneGeneratorJack, ...). CTest gives
// every such test the one "jack" resource lock and a short timeout
// (cmake/TvLibrary.cmake), so they run one at a time beside the other tests
// and a stall fails only the test that stalls. A test of another name must
// not open a JACK client, nor make anything that does; the tests that start
// the application (tests/app) hold the lock too. A test opens at most
// one JACK client of its own; the clients the code under test opens are
// the ones to exercise.
//
// Whether the test services run a JACK server for this process: true under
// scripts/test-env.sh, which names its server in JACK_DEFAULT_SERVER. A
// JACK test that finds no server there fails; elsewhere it skips.
[[nodiscard]] bool jackServerExpected();

}  // namespace tv::test

// Readable QString values in GoogleTest failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
