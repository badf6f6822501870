#pragma once
// MonitorPictureSurface: a live picture of the program inside the main
// window without OpenGL on the GUI thread (one GL widget would make Qt
// compose the whole window through OpenGL on the main thread). A display
// output renderer picks the frame the master renderer has read back; on
// the renderer's queue this surface converts it (half float too), fits it
// into a recycled image of the widget's pixel size with a BgraScaler (never
// a scaled QPainter draw, which waits for Qt's global thread pool), turned by
// the output rotation, swaps that image into a locked slot and posts one
// coalesced update(); the paint only blits. A display link at the screen's refresh
// schedules the renders, paused while the widget is hidden; a tick that
// finds the picture in the slot already drawn (same frame, size and turn)
// presents nothing.
//
// Threads: the widget API on the GUI thread; present() on the renderer's
// queue.

#include "media/BgraScaler.h"
#include "output/DisplayOutputRenderer.h"
#include "output/DisplaySurface.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <memory>
#include <mutex>

namespace tv::platform {
class DisplayLink;
class DisplayLinkTickSource;
}  // namespace tv::platform

namespace tv::ui {

class MonitorPictureSurface final : public QWidget, private output::DisplaySurface {
    Q_OBJECT

public:
    static constexpr char kDisplayLinkLabel[] = "com.tessaro.monitor.displayLink";
    static constexpr char kDisplayLinkThreadName[] = "monitorTick";  // the link's OS thread name

    struct Options {
        media::FrameBus* frameBus = nullptr;  // non-owning; null: the shared bus
        // Where the monitor's renderer reports its screen's refresh; may be empty.
        std::weak_ptr<output::DisplayOutputContext> context;
        // Paces the renders; null: the main screen's refresh.
        std::shared_ptr<platform::DisplayLinkTickSource> tickSource;
    };

    explicit MonitorPictureSurface(Options options, QWidget* parent = nullptr);
    ~MonitorPictureSurface() override;

    // Degrees clockwise about the centre (the routing's output rotation).
    void setRotation(double degrees);
    [[nodiscard]] output::DisplayOutputRenderer& renderer() { return *renderer_; }
    // Pictures swapped into the slot so far (each frame once); any thread.
    [[nodiscard]] qint64 framesPresented() const { return framesPresented_.load(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // ---- render queue ----
    bool present(const std::shared_ptr<media::PixelBuffer>& picture) override;
    // Fits `source` into back_, turned by `degrees`; false when it cannot be scaled.
    bool drawFitted(const QImage& source, double degrees);
    void postUpdate();
    void updateTargetSize();

    std::unique_ptr<output::DisplayOutputRenderer> renderer_;
    std::unique_ptr<platform::DisplayLink> link_;
    std::atomic<int> targetWidth_{0};  // device pixels, written on the GUI thread
    std::atomic<int> targetHeight_{0};
    std::atomic<double> rotation_{0};
    std::atomic<bool> updatePending_{false};
    std::atomic<qint64> framesPresented_{0};
    std::shared_ptr<media::PixelBuffer> converted_;  // render queue: the 8-bit copy of a half-float frame
    media::BgraScaler scaler_;                       // render queue
    QImage turned_;                                  // render queue: the scaled picture before a turn
    QImage back_;                                    // render queue: drawn into, then swapped
    // Render queue: what the slot's picture was drawn from. Holding the
    // source keeps a pool from handing it out again meanwhile.
    std::shared_ptr<const media::PixelBuffer> shownSource_;
    std::uint64_t shownGeneration_ = 0;
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    double shownRotation_ = 0;
    std::mutex slotLock_;                            // held only to swap or copy the front image
    QImage front_;                                   // guarded by slotLock_
};

}  // namespace tv::ui
