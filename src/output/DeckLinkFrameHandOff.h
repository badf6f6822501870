#pragma once
// SDI output through the SdiDevice seam: frames converted and scheduled on an SdiDevice.
// DeckLinkFrameHandOff: the SDI output manager's road from the SDI sink's
// queue to the card. Each program slice is converted to 8-bit BGRA (bands of
// a half-float frame also on a few helper threads) and scheduled on the
// card's driver on the caller's thread, never on the main thread. The
// manager owns the driver through this object: it installs it, starts and
// stops it under the same card lock the frames take, so a frame is never
// scheduled on a driver that is being started, stopped or replaced. Nothing
// here touches the manager's published state; the card's completions reach
// it through the driver's handler.
//
// Threads: push() from the SDI sink's queue or any other thread (pushes run
// one at a time); isAvailable() any thread; the rest on the manager's
// (main) thread. Lock order: the frame lock, then the card lock.

#include "output/DeckLinkController.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

class QThreadPool;

namespace tv::media {
class PixelBuffer;
}

namespace tv::output {

class DeckLinkFrameHandOff {
public:
    // Threads converting bands of a half-float frame beside the pushing one.
    explicit DeckLinkFrameHandOff(int conversionHelpers);
    ~DeckLinkFrameHandOff();
    DeckLinkFrameHandOff(const DeckLinkFrameHandOff&) = delete;
    DeckLinkFrameHandOff& operator=(const DeckLinkFrameHandOff&) = delete;

    // ---- any thread ----
    // Whether a card was found (the manager's isDeckLinkAvailable).
    [[nodiscard]] bool isAvailable() const { return available_.load(std::memory_order_acquire); }
    // Keeps `buffer` as the last pushed frame and, while the card plays
    // out, converts it to BGRA and schedules it. A frame the card refuses
    // is lost: the manager's heartbeat notices when displayed frames stop.
    void push(std::shared_ptr<const media::PixelBuffer> buffer);

    // ---- the manager's thread ----
    void setAvailable(bool available) { available_.store(available, std::memory_order_release); }
    // Installs `controller` and answers the one it replaces, for the caller
    // to release (outside the card lock).
    [[nodiscard]] std::unique_ptr<DeckLinkController> replaceController(std::unique_ptr<DeckLinkController> controller);
    // The installed driver; null before the first. Its calls that change
    // what a push reads go through withController.
    [[nodiscard]] DeckLinkController* controller() const { return controller_.get(); }
    // Runs `step` with the installed driver (null when none) under the card
    // lock: a push waits meanwhile, never the other way round for long.
    template <typename Step>
    decltype(auto) withController(Step&& step)
    {
        const std::lock_guard card(cardLock_);
        return std::forward<Step>(step)(controller_.get());
    }
    // As withController, but only when the card lock is free at once;
    // false, without running `step`, when it is not.
    template <typename Step>
    bool tryWithController(Step&& step)
    {
        std::unique_lock card(cardLock_, std::try_to_lock);
        if (!card.owns_lock())
            return false;
        std::forward<Step>(step)(controller_.get());
        return true;
    }
    // Frees the converted frame until a push needs one again: at once, or,
    // when a push is converting, by the next push that finds the card not
    // playing out. Never waits.
    void releaseConvertedBuffer();

private:
    [[nodiscard]] const media::PixelBuffer* convertToBGRA(const media::PixelBuffer& buffer);  // under frameLock_

    const int conversionHelpers_;
    std::unique_ptr<QThreadPool> conversionPool_;  // none without helpers
    std::atomic<bool> available_{false};

    std::mutex frameLock_;  // one push at a time
    std::atomic<bool> releaseRequested_{false};
    // ---- guarded by frameLock_ ----
    std::shared_ptr<const media::PixelBuffer> lastPushedPixelBuffer_;
    // The one BGRA destination for converted frames, reused while the
    // source size stays: the card copies the pixels while scheduling.
    std::shared_ptr<media::PixelBuffer> convertedPixelBuffer_;

    std::mutex cardLock_;
    std::unique_ptr<DeckLinkController> controller_;  // guarded by cardLock_; written on the manager's thread
};

}  // namespace tv::output
