#pragma once
// The shows of the soak run, one for each engine where a leak could hide:
//   show         the four-cue loop (clip with sound, still, HAP clip, wait;
//                auto-follow back to the first; 1 s dissolves)
//   matrix-eq    a looping clip cue through a 64-channel direct matrix and
//                the graphic and parametric equaliser
//   composition  two compositions in turn, each of four clip layers, three
//                of them looping
//   ndi          two compositions in turn, each of one NDI input layer fed
//                by the tests' fake NDI runtime at 25 fps (the process is
//                started again to find it as libndi.so), and the NDI output
//                on (the runtime counts the sends)
//   frameshare   the four-cue loop, the program shared through PipeWire to a
//                reader in a process of its own (tv_frameshare_probe)
//   osc          the four-cue loop with the OSC feedback sent to a UDP
//                listener on the loopback, which counts what arrives
//   stagesync    the four-cue loop on the application as master, and a
//                second peer (a backup engine of this process on the IPv6
//                loopback) following it
// Main thread only.

#include "model/Result.h"

#include <QDir>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace tv::app {
class Application;
}

namespace tv::bench {

class SoakEngine {
public:
    // Before anything else in main(): an engine that needs the process
    // started with another environment starts it again and returns false
    // only when that failed; otherwise true.
    [[nodiscard]] static bool prepareProcess(const QString& name, char** argv);

    SoakEngine(QString name, QDir media, QDir showFolder);
    ~SoakEngine();
    SoakEngine(const SoakEngine&) = delete;
    SoakEngine& operator=(const SoakEngine&) = delete;

    [[nodiscard]] bool isKnown() const;
    // Writes the show document; its URL.
    [[nodiscard]] model::Result<QUrl> writeShow();
    [[nodiscard]] std::size_t cueCount() const;
    // How long the show will play (a reader stops a little before).
    void setRunLength(std::chrono::seconds length);
    // After the document opened, before GO: what the engine needs besides
    // the document (an output switched on, a peer, a listener).
    [[nodiscard]] bool prepare(app::Application& application);
    // Once the show is on air: what needs the program running (a reader).
    [[nodiscard]] bool afterGo(app::Application& application);
    // Every 50 ms while the show plays.
    void tick(app::Application& application);
    // After the run: the engine's own figures held (something arrived all
    // along); false reports a failure.
    [[nodiscard]] bool finish(app::Application& application);
    // One line of the engine's own figures.
    [[nodiscard]] std::string summary() const;

private:
    struct State;

    [[nodiscard]] bool prepareNdi(app::Application& application);
    [[nodiscard]] bool prepareOsc(app::Application& application);
    [[nodiscard]] bool prepareStageSync(app::Application& application);
    [[nodiscard]] bool startReader();

    std::unique_ptr<State> state_;
};

}  // namespace tv::bench
