// The stage canvas over a playing master canvas (a 1920 x 1080 picture
// published at 60 Hz from a thread that also does a frame's worth of
// pixel work), 16 layer frames with 480 x 270 pictures on a 1280 x 720
// view: one step of a frame moved, resized and turned (the pointer event,
// the model's edit, the posted step and the repaint) against the 16.7 ms
// frame and against a plain fill of the same area; and the master frames
// made in two seconds of dragging against two seconds with the canvas
// hidden. Needs a display (scripts/test-env.sh).

#include "compositor/StageCompositorFakes.h"
#include "media/FrameBus.h"
#include "media/PixelBuffer.h"
#include "ui/UiBenchFigures.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/canvas/CanvasRules.h"
#include "ui/compositor/canvas/CompositorCanvasView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <atomic>
#include <cstring>
#include <ctime>
#include <thread>

#include <pthread.h>

// The editing tests' fakes hold their stores in a temporary folder.
tv::test::TempFolder::TempFolder()
{
    if (!dir_.isValid())
        std::fprintf(stderr, "cannot create a temporary folder\n");
}

namespace {

using namespace tv;
using namespace tv::bench::ui;

// Publishes master frames at 60 Hz until stopped, counting them.
class MasterCanvas {
public:
    explicit MasterCanvas(media::FrameBus& bus) : bus_(bus)
    {
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "master canvas");
            run();
        });
    }
    ~MasterCanvas()
    {
        stop_ = true;
        thread_.join();
    }
    [[nodiscard]] qint64 frames() const { return frames_.load(); }

private:
    void run()
    {
        auto next = Clock::now();
        qint64 n = 0;
        while (!stop_) {
            auto frame = media::PixelBuffer::create(1920, 1080, media::PixelFormat::bgra8);
            for (int y = 0; y < frame->height(); ++y)
                std::memset(frame->row(y), static_cast<int>((y + n) & 0x7f), frame->bytesPerRow());
            bus_.publish(media::ProgramLayerID::masterCanvas(), std::move(frame), 0);
            ++n;
            frames_ = n;
            // Paced, with no catching up after a late frame: what it makes
            // in a window is what the machine let it make.
            next = std::max(next + std::chrono::microseconds(16667), Clock::now());
            std::this_thread::sleep_until(next);
        }
    }

    media::FrameBus& bus_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> frames_{0};
    std::thread thread_;
};

class PlainFill final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(20, 20, 20));
    }
};

model::CompositionTimeline sixteenLayers()
{
    QImage picture(480, 270, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 120, 200));
    auto thumbnail = std::make_shared<const QImage>(picture);
    model::CompositionTimeline timeline;
    for (int i = 0; i < 16; ++i) {
        model::CompositionTrack track;
        model::Layer layer;
        layer.id = QUuid::createUuid();
        layer.source.mediaType = model::MediaType::video;
        layer.source.name = QStringLiteral("Layer %1").arg(i + 1);
        layer.source.thumbnail = thumbnail;
        layer.x = 0.05 + 0.22 * (i % 4);
        layer.y = 0.05 + 0.22 * (i / 4);
        layer.width = 0.2;
        layer.height = 0.2;
        layer.rotation = i * 7.0;
        layer.zIndex = i;
        layer.isLooping = true;
        layer.timelineOut = 60;
        track.layers = {layer};
        timeline.tracks.push_back(track);
    }
    return timeline;
}

double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The wall time of each run and its event-loop turn (which waits for the X
// server on a loaded machine), and the main thread's own CPU time of them.
struct Timed {
    Figure wall;
    Figure cpu;
};
Timed timedBoth(int runs, const std::function<void(int)>& run)
{
    Timed timed;
    double cpuTotal = 0;
    int index = 0;
    timed.wall = timedRuns(
        runs,
        [&](int i) {
            const double start = threadMs();
            run(i);
            QApplication::processEvents();
            const double ms = threadMs() - start;
            cpuTotal += ms;
            timed.cpu.worstMs = std::max(timed.cpu.worstMs, ms);
            ++index;
        },
        false);
    timed.cpu.meanMs = cpuTotal / std::max(index, 1);
    return timed;
}

void send(QWidget* target, QEvent::Type type, QPointF at)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    media::FrameBus& bus = media::FrameBus::shared();
    std::printf("load average %s; platform %s; 16 layer frames on a 1280 x 720 canvas view\n", loadAverage().c_str(),
                qUtf8Printable(QGuiApplication::platformName()));
    compositor::editing_test::CompositorRig rig;
    auto model = rig.make(sixteenLayers());
    const QUuid target = model->timeline().tracks[5].layers[0].id;
    model->selectLayer(target, false);
    MasterCanvas master(bus);

    ui::CompositorCanvasView::Options options;
    options.surface.frameBus = &bus;
    ui::CompositorViewState viewState(*model, {rig.defaults.get()});
    ui::CompositorCanvasView view(options, viewState);
    view.resize(1280, 720);
    view.show();
    PlainFill fill;
    fill.resize(1280, 720);
    fill.show();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    QWidget* overlay = view.overlay();
    // --grab FILE: the canvas as the runs start, to look at.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--grab") == 0)
            view.grab().save(QString::fromLocal8Bit(argv[i + 1]));
    const int runs = 300;

    const auto frameOf = [&] {
        return ui::canvas::frameRect(ui::canvas::animatedFrame(*model->findLayer(target), model->scrubTime()),
                                     view.pageRect().size());
    };
    const auto dragSteps = [&](QPointF from, QPointF step) {
        send(overlay, QEvent::MouseButtonPress, from);
        const Timed figure = timedBoth(runs, [&](int i) {
            const double sign = (i / 40) % 2 == 0 ? 1.0 : -1.0;
            send(overlay, QEvent::MouseMove, from + step * ((i % 40) * sign));
        });
        send(overlay, QEvent::MouseButtonRelease, from);
        QApplication::processEvents();
        return figure;
    };
    // Moved from inside the frame; resized by its bottom-right handle; turned by its handle.
    const QRectF moveFrame = frameOf();
    const Timed move = dragSteps(view.pageTransform().map(moveFrame.center() + QPointF(5, 5)), QPointF(1, 1));
    model->editLayer(target, [](model::Layer& layer) { layer.rotation = 0; });
    QApplication::processEvents();
    const QRectF sizeFrame = frameOf();
    const Timed resize = dragSteps(view.pageTransform().map(sizeFrame.bottomRight()), QPointF(1, 0.5));
    const QRectF turnFrame = frameOf();
    const Timed turn =
        dragSteps(view.pageTransform().map(QPointF(turnFrame.center().x(), turnFrame.top() - 17)), QPointF(1.5, 0));
    const Timed plain = timedBoth(runs, [&](int) { fill.update(); });
    QImage picture(view.size(), QImage::Format_ARGB32_Premultiplied);
    const QUuid other = model->timeline().tracks[6].layers[0].id;
    const Figure paintOnly = timedRuns(runs, [&](int i) {
        model->selectLayer(i % 2 ? target : other, false);  // the picture is painted anew
        picture.fill(Qt::transparent);
        overlay->render(&picture);
    });
    view.hide();
    QApplication::processEvents();
    const Timed editOnly = timedBoth(runs, [&](int i) {
        model->setLayerFrame(target, 0.001 * (i % 50), 0, 0.2, 0.2);
    });
    view.show();
    QApplication::processEvents();

    report("move step, main-thread CPU (edit, posted step, paint)", move.cpu, 0.25);
    report("resize step, main-thread CPU", resize.cpu, 0.25);
    report("rotation step, main-thread CPU", turn.cpu, 0.25);
    report("plain fill of the same area, main-thread CPU", plain.cpu, 0.25);
    report("move step, wall", move.wall, 0.25);
    report("resize step, wall", resize.wall, 0.25);
    report("rotation step, wall", turn.wall, 0.25);
    report("plain fill of the same area, wall", plain.wall, 0.25);
    report("  of a step: the overlay painted into an image", paintOnly, 0.25);
    report("  of a step: the model's edit and its turn, canvas hidden (CPU)", editOnly.cpu, 0.25);
    std::printf("ratio to the plain fill (CPU): move %.1f, resize %.1f, rotation %.1f\n",
                move.cpu.meanMs / plain.cpu.meanMs, resize.cpu.meanMs / plain.cpu.meanMs,
                turn.cpu.meanMs / plain.cpu.meanMs);

    // Master frames in two seconds of dragging, then two with the canvas hidden.
    const auto framesDuring = [&](const std::function<void(int)>& work) {
        const qint64 start = master.frames();
        const auto end = Clock::now() + std::chrono::seconds(2);
        int i = 0;
        while (Clock::now() < end) {
            work(i++);
            QApplication::processEvents();
        }
        return master.frames() - start;
    };
    const QPointF grab = view.pageTransform().map(frameOf().center());
    send(overlay, QEvent::MouseButtonPress, grab);
    const qint64 dragging = framesDuring([&](int i) {
        send(overlay, QEvent::MouseMove, grab + QPointF((i % 60) - 30, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
    });
    send(overlay, QEvent::MouseButtonRelease, grab);
    const qint64 presented = view.surface()->framesPresented();
    view.hide();
    const qint64 hidden = framesDuring([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(4)); });
    std::printf("master frames in 2 s: %lld dragging on the canvas (%lld presented by it), %lld with it hidden: %.2f%%\n",
                static_cast<long long>(dragging), static_cast<long long>(presented), static_cast<long long>(hidden),
                hidden > 0 ? 100.0 * static_cast<double>(dragging - hidden) / static_cast<double>(hidden) : 0.0);
    return 0;
}
