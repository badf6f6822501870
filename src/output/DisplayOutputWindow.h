#pragma once
// DisplayOutputWindow: the surface of one display output: a plain QWindow
// with an OpenGL surface whose own context (in the application's share
// group) is current only on the display's render queue, so drawing never
// touches the GUI thread. A display link at the window's screen refresh
// posts the render jobs; while the window is not exposed (hidden, covered
// or minimised) ticks do nothing. Frames are drawn by "displayVertex" /
// "displayFragment" (a four-vertex strip, empty vertex array) into the 8-bit
// X11 drawable, over black.
//
// Each X screen has GL contexts of its own: moving the window to another
// screen recreates its native window, and with it the window drops its
// context (and the GL objects made in it) before the old native window
// goes, and makes a new one for the new screen when the new native window
// exists; the display link is made anew at the new screen's refresh rate,
// which is reported. No frame is drawn in between.
//
// An output's region the size of the drawable, of an 8-bit canvas, is
// drawn by the window itself with the region renderer's shaders and
// scissored draws (StageRegionPartition.h), straight from the canvas's
// texture in the share group: its context waits on the GPU for the
// texture's last write (the writer's fence), and keeps the canvas (so
// its buffer is not reused and its texture not written) until a fence
// after its own draw has passed. The picture is the one the region
// renderer reads back, bit for bit, without that read-back and the upload
// of it here. Other pictures come as pixel buffers that the region renderer
// or the publisher has already read back, and are uploaded into the window
// context's own texture.
//
// An overlay (the calibration grid and the resolution HUD, painted by the
// views when they change) is a transparent image handed over by the GUI
// thread; the render queue uploads it once per change and blends it,
// premultiplied, over every frame drawn, stretched to the drawable.
//
// Threads: construction, destruction and the QWindow API on the GUI
// thread; present() on the render queue; setOverlay() on any thread.

#include "output/DisplayOutputRenderer.h"
#include "output/DisplaySurface.h"

#include <QImage>
#include <QRect>
#include <QWindow>

#include <atomic>
#include <memory>
#include <mutex>

class QOpenGLContext;
class QScreen;

namespace tv::platform {
class DisplayLink;
class DisplayLinkTickSource;
}  // namespace tv::platform

namespace tv::output {

class DisplayOutputWindow : public QWindow, private DisplaySurface {
public:
    static constexpr char kDisplayLinkLabel[] = "com.tessaro.display.displayLink";
    static constexpr char kDisplayLinkThreadName[] = "outputTick";  // the link's OS thread name
    static constexpr char kVertexProgram[] = "displayVertex";
    static constexpr char kFragmentProgram[] = "displayFragment";
    static constexpr char kOverlayFragmentProgram[] = "displayOverlayFragment";

    struct Options {
        // Its `surface` is this window; the other fields as the renderer's.
        DisplayOutputRenderer::Options renderer;
        // Paces the render jobs; null: the steady clock at the screen's
        // refresh rate (60 Hz when unknown), made anew on a screen change.
        std::shared_ptr<platform::DisplayLinkTickSource> tickSource;
    };

    explicit DisplayOutputWindow(Options options, QScreen* screen = nullptr);
    ~DisplayOutputWindow() override;

    [[nodiscard]] DisplayOutputRenderer& renderer() { return *renderer_; }
    [[nodiscard]] const DisplayOutputRenderer& renderer() const { return *renderer_; }
    // The window is exposed (ticks render).
    [[nodiscard]] bool isShowingFrames() const { return exposed_.load(std::memory_order_acquire); }
    // Frames presented so far (for tests and measurements).
    [[nodiscard]] qint64 presentedFrames() const { return presented_.load(std::memory_order_relaxed); }
    // The drawable size in pixels: the window's size times its pixel
    // ratio, at least 1 x 1.
    [[nodiscard]] QSize drawableSize() const;
    // The GL context frames are drawn with (made for the window's current
    // screen); null while the window has no native window or no context
    // could be made. GUI thread.
    [[nodiscard]] QOpenGLContext* glContext() const { return context_.get(); }

    // Blended over every frame from the next one on, stretched to the
    // drawable; a null image removes it. Converted to premultiplied ARGB32
    // here, off the render queue. `changed` (in the image's pixels; empty:
    // all of it) is where it differs from the overlay before, if that had
    // the same size: only that part is uploaded again.
    void setOverlay(const QImage& overlay, const QRect& changed = QRect());
    // The overlay last handed over (premultiplied; null when none).
    [[nodiscard]] QImage overlay() const;

protected:
    // Drops the GL context before the native window goes and makes one for
    // the window's screen when a new native window exists.
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Reports the screen's refresh rate each time the window is shown.
    void showEvent(QShowEvent* event) override;

private:
    struct GlState;

    bool present(const std::shared_ptr<media::PixelBuffer>& picture) override;
    bool drawsRegion(std::int64_t width, std::int64_t height, platform::GpuPixelFormat canvasFormat) override;
    bool presentRegion(const RegionDraw& draw) override;
    // GUI thread. Makes a context for the window's screen and hands it to
    // the render queue.
    void makeContext();
    // GUI thread. Stops drawing, releases the context's GL objects with it
    // current on the still existing native window, and destroys it on the
    // render queue's thread.
    void dropContext();
    // Makes the display link for `screen` (unless a tick source was given
    // and a link runs) and reports the screen's refresh rate.
    void attachToScreen(QScreen* screen);
    void noteDrawableSize();
    // Render queue, context current, picture drawn: the overlay over it.
    void drawOverlay();

    std::shared_ptr<platform::DisplayLinkTickSource> givenTickSource_;
    std::unique_ptr<QOpenGLContext> context_;  // lives on the render queue's thread
    std::unique_ptr<GlState> gl_;              // render queue only
    std::unique_ptr<DisplayOutputRenderer> renderer_;
    std::unique_ptr<platform::DisplayLink> link_;
    std::atomic<bool> exposed_{false};
    std::atomic<int> drawableWidth_{1};
    std::atomic<int> drawableHeight_{1};
    std::atomic<qint64> presented_{0};
    mutable std::mutex overlayLock_;
    QImage overlay_;              // under overlayLock_
    quint64 overlayVersion_ = 0;  // under overlayLock_; bumped by each setOverlay
    // Under overlayLock_: what the render queue has still to upload.
    bool overlayUploadAll_ = true;
    QRect overlayChanged_;
};

}  // namespace tv::output
