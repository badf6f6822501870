/*
 * Keeps the grid and HUD overlay of each open output window up to date. Signals from the interface
 * state, the hub and the routing call scheduleRefresh, which holds one pending refresh at a time
 * and keeps at least kMinimumInterval between paints. refresh matches shown_ against the windows
 * open now, builds each window's content and renders again only when content or drawable size
 * differs. It then polls again while anything is shown. eventFilter lets a left click on the HUD's
 * close rectangle switch the HUD off.
 */
#include "ui/monitors/OutputWindowOverlays.h"

#include "app/UIStateController.h"
#include "output/DisplayOutputWindow.h"
#include "output/OutputRoutingManager.h"
#include "platform/QTimerStepScheduler.h"
#include "playout/PlaylistManager.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace tv::ui {

OutputWindowOverlays::OutputWindowOverlays(const PanelServices& services, QObject* parent)
    : OutputWindowOverlays(services, Options{}, parent)
{
}

OutputWindowOverlays::OutputWindowOverlays(const PanelServices& services, Options options, QObject* parent)
    : QObject(parent), services_(services), options_(std::move(options))
{
    // With no injected scheduler, one is made and owned here. scheduler_ always points at
    // whichever is used.
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    scheduler_ = options_.scheduler ? options_.scheduler : ownScheduler_.get();
    const auto changed = [this] { scheduleRefresh(); };
    // Each connection uses `this` as context, so it ends when this object goes. The
    // scheduleRefresh at the end paints the windows already open.
    if (services_.interfaceState)
        connect(services_.interfaceState, &app::UIStateController::changed, this, changed);
    if (services_.hub)
        connect(services_.hub, &playout::PlaylistManager::isProjectOutputActiveChanged, this, changed);
    if (output::OutputRoutingManager* routing = services_.routing ? services_.routing() : nullptr)
        connect(routing, &output::OutputRoutingManager::canvasDisplaysChanged, this, changed);
    scheduleRefresh();
}

OutputWindowOverlays::~OutputWindowOverlays()
{
    // The windows outlive the views only briefly at quit; they keep no
    // overlay of views that are gone.
    for (const Shown& shown : shown_) {
        // QPointer is null for windows already destroyed, which are skipped.
        if (shown.window) {
            shown.window->removeEventFilter(this);
            shown.window->setOverlay(QImage());
        }
    }
}

std::chrono::nanoseconds OutputWindowOverlays::now() const
{
    // An injected clock, when given, replaces steady_clock; every wait and lastPaint_ is measured
    // with it.
    if (options_.clock)
        return options_.clock();
    return std::chrono::steady_clock::now().time_since_epoch();
}

std::vector<output::DisplayOutputWindow*> OutputWindowOverlays::windows() const
{
    return services_.outputWindows ? services_.outputWindows() : std::vector<output::DisplayOutputWindow*>{};
}

void OutputWindowOverlays::scheduleRefresh(std::chrono::nanoseconds atLeast)
{
    // Requests coalesce: while one is pending, later ones, and their `atLeast`, are dropped.
    // Without the outputWindows service nothing is ever scheduled.
    if (refreshPending_ || !services_.outputWindows)
        return;
    refreshPending_ = true;
    std::chrono::nanoseconds wait = atLeast;
    // The wait is the larger of `atLeast` and what remains of the second since the last paint.
    // Painted 300 ms ago with atLeast 0: wait 700 ms. Painted over a second ago: a negative
    // remainder, clamped to 0 below.
    if (hasPainted_)
        wait = std::max(wait, std::chrono::nanoseconds(kMinimumInterval) - (now() - lastPaint_));
    scheduler_->schedule(std::max(wait, std::chrono::nanoseconds(0)), this, [this] {
        // Cleared before refresh runs, so refresh's own scheduleRefresh can queue the next look.
        refreshPending_ = false;
        refresh();
    });
}

void OutputWindowOverlays::refresh()
{
    const std::vector<output::DisplayOutputWindow*> open = windows();
    // Forgets windows that were destroyed or are no longer listed as open.
    std::erase_if(shown_, [&open](const Shown& shown) {
        return !shown.window || std::find(open.begin(), open.end(), shown.window.data()) == open.end();
    });
    bool anythingShown = false;
    for (output::DisplayOutputWindow* window : open) {
        auto found = std::find_if(shown_.begin(), shown_.end(),
                                  [window](const Shown& shown) { return shown.window == window; });
        // A new window starts with empty content and a null size. Its first non-empty content
        // therefore differs and is painted.
        if (found == shown_.end()) {
            window->installEventFilter(this);
            shown_.push_back({window, {}, {}});
            found = std::prev(shown_.end());
        }
        // Each window's HUD reads the scale mode of its own output.
        const output_overlay::Content content =
            output_overlay::currentContent(services_, window->renderer().screenIndex());
        // Any window with something to show keeps the once-a-second polling going; when none has,
        // refresh stops rescheduling and waits for a signal.
        anythingShown = anythingShown || !content.isEmpty();
        const QSize pixels = window->drawableSize();
        // Skips unchanged windows. While nothing is shown, a change of size alone needs no new
        // image.
        if (found->content == content && (content.isEmpty() || found->pixels == pixels))
            continue;
        // The frame rates change every second: then only the HUD's card is
        // uploaded again, not the whole picture.
        const bool onlyRows = found->pixels == pixels && found->content.showsGrid == content.showsGrid
                              && found->content.showsHud && content.showsHud;
        const qreal ratio = window->devicePixelRatio();
        // The card scaled to device pixels and grown 2 px per side. At ratio 2, 32, 32, 660 × 282
        // becomes 30, 30, 664 × 286.
        const QRect changed =
            onlyRows ? QRectF(output_overlay::hudCard().topLeft() * ratio, output_overlay::hudCard().size() * ratio)
                           .adjusted(-2, -2, 2, 2)
                           .toAlignedRect()
                     : QRect();
        found->content = content;
        found->pixels = pixels;
        // When content turns empty, render returns a null image, and that null image is what the
        // window is given.
        window->setOverlay(output_overlay::render(pixels, ratio, content), changed);
        ++paintCount_;
        // Each painted window moves lastPaint_, so the next wait counts from the last window
        // painted in this pass.
        lastPaint_ = now();
        hasPainted_ = true;
    }
    // Sizes, new windows and the frame rates the HUD shows change without
    // a signal of their own: look again in a second while there is
    // something to show.
    if (anythingShown)
        scheduleRefresh(kMinimumInterval);
}

bool OutputWindowOverlays::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    const auto found = std::find_if(shown_.begin(), shown_.end(),
                                    [watched](const Shown& shown) { return shown.window == watched; });
    // Presses on a window not in shown_, or while its HUD is off, pass through unhandled.
    if (found == shown_.end() || !found->content.showsHud || !services_.interfaceState)
        return false;
    const auto* press = static_cast<QMouseEvent*>(event);
    // position() is in the window's logical coordinates with the origin at its top left, the same
    // frame hudCloseRect is given in.
    if (press->button() != Qt::LeftButton || !output_overlay::hudCloseRect().contains(press->position()))
        return false;
    services_.interfaceState->setShowResolutionHUD(false);
    // The press is consumed so the window does not act on it as well.
    return true;
}

}  // namespace tv::ui
