// The application's exit with a cue on air and one playing in the preview,
// whose players a worker thread still holds when the application object
// goes: the worker lets go of them after it, their release is queued to the
// main thread, and the QApplication runs it while it is destroyed. Prints
// "released" once the worker has let go; the exit that follows must end.
// Usage: tv_quit_probe CLIP (a video file with sound).

#include "app/Application.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "project/CueAdder.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QUrl>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int kStepMilliseconds = 30'000;  // generous for a loaded machine

bool waitFor(const char* what, const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kStepMilliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "tv_quit_probe: no %s\n", what);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Holds the players until told to let go, on a thread of its own.
class Holder {
public:
    explicit Holder(std::vector<tv::playout::PlaybackEngine::Player> players)
        : thread_([this, held = std::move(players)]() mutable {
              std::unique_lock lock(mutex_);
              released_.wait(lock, [this] { return letGo_; });
              held.clear();
          })
    {
    }
    void letGoAndJoin()
    {
        {
            const std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        released_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool letGo_ = false;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    if (argc != 2) {
        std::fprintf(stderr, "usage: tv_quit_probe CLIP\n");
        return 2;
    }
    const QUrl clip = QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1]));

    std::unique_ptr<Holder> holder;
    {
        tv::app::Application application{tv::ui::makeShellPresenters()};
        tv::playout::PlaylistManager& hub = application.playlistManager();
        tv::playout::PlaybackEngine& engine = hub.playbackEngine();
        tv::project::CueAddHost* adds = application.cueAdds();
        if (!adds) {
            std::fprintf(stderr, "tv_quit_probe: the application adds no cues\n");
            return 1;
        }
        tv::project::CueAdder adder(*adds);
        adder.addCue(clip);
        adder.addCue(clip);
        if (!waitFor("two cues", [&] { return hub.items().size() == 2; }))
            return 1;
        // The clip is short: looping, the cue is still on air however long
        // a loaded machine keeps this thread from looking.
        std::vector<tv::model::PlaylistItem> looping = hub.items();
        for (tv::model::PlaylistItem& cue : looping)
            cue.isLooping = true;
        adds->setItems(std::move(looping));
        const QUuid onAir = hub.items()[0].id;
        adds->selectItem(onAir);
        engine.take();
        if (!waitFor("cue on air", [&] { return hub.isProgramPlaying() && !engine.isTransitioning(); }))
            return 1;
        adds->selectItem(hub.items()[1].id);
        if (!waitFor("preview player", [&] { return engine.previewMediaPlayer() != nullptr; }))
            return 1;
        hub.playoutStateMachine().playPreview();
        if (!waitFor("preview playing", [&] { return engine.isPreviewPlaying(); }))
            return 1;
        const auto program = engine.programMediaPlayer(engine.activeBufferSide());
        if (!program) {
            std::fprintf(stderr, "tv_quit_probe: no program player\n");
            return 1;
        }
        holder = std::make_unique<Holder>(std::vector{program, engine.previewMediaPlayer()});
        application.finish();
    }
    holder->letGoAndJoin();
    std::printf("released\n");
    std::fflush(stdout);
    return 0;
}
