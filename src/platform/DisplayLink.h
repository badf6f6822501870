#pragma once
// A display link: a named thread of its own that calls a tick function once
// per screen refresh (by default at the main screen's refresh rate on
// std::chrono::steady_clock), for media players and other per-frame work.
// The tick source is injectable; tests drive the link with a
// ManualTickSource.
//
// The link is made paused and without a thread; start() gives it one
// once. A link's thread is its own while the link runs; once the link has
// stopped, the thread waits for the next link of the same label (a few such
// threads at most), so that links made and stopped often (one per media
// player, one player per cue) do not each create a thread; one that no link
// has taken for waitingThreadLifetime() ends. A waiting thread given to a
// link is woken when the link is first unpaused: a link stopped
// before that (the player of a cue that was only previewed) costs its thread
// neither a wake-up nor a tick wait.
//
// setPaused() and isPaused() may be called from any thread, including
// the tick itself, and never wait for a tick. stop() and the destructor may
// be called from any thread; from another thread they wait for a running
// tick to return (never while holding a lock the tick takes), unless told
// not to; from the tick itself they never wait.
//
// The tick runs on the link's thread with no lock of the link held. It must
// keep to the real-time rules: no lock another thread holds for long, no
// allocation, no logging, no blocking.

#include "platform/DisplayLinkTickSource.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tv::platform {

class DisplayLink {
public:
    using Clock = DisplayLinkTickSource::Clock;
    // Called on the link's thread with the time of the refresh.
    using Tick = std::function<void(Clock::time_point)>;

    // The refresh rate used when the screen does not say (or there is none).
    static constexpr double kFallbackRefreshRate = 60.0;

    // `label` names the thread ("com.tessaro.mediaengine.displayLink"). The
    // OS sees `threadName`, the link's job ("playerTick"), or when that is
    // empty the label's last dot-separated part, cut to 15 characters; of
    // several live threads of one OS name the second shows as "name-2"
    // (see ThreadNameLease).
    // The source is shared so that whoever drives it (a test's
    // ManualTickSource) may keep it beyond the link.
    DisplayLink(QString label, std::shared_ptr<DisplayLinkTickSource> source, Tick tick,
                const QByteArray& threadName = {});
    // A link paced by the main screen's refresh rate.
    DisplayLink(QString label, Tick tick, const QByteArray& threadName = {});
    ~DisplayLink();

    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // The main screen's refresh rate in Hz (else the first screen's), or
    // kFallbackRefreshRate when there is no screen or it gives no usable
    // rate. Screens are read on the main thread; from another thread this
    // waits for the main thread (callOnGuiThread), and gives the fallback
    // once the application object is going.
    [[nodiscard]] static double mainScreenRefreshRate();

    [[nodiscard]] const QString& label() const { return label_; }

    // Gives the link its thread, which runs once this returns. The link
    // keeps its paused state. Does nothing when started before (also after
    // stop()).
    void start();
    // Any thread; never waits. A paused link does not tick.
    void setPaused(bool paused);
    [[nodiscard]] bool isPaused() const { return paused_.load(std::memory_order_relaxed); }
    // Ends the link for good: no new tick starts after it returns. With
    // `waitForRunningTick` false, or when called from the tick, a tick in
    // progress may still be finishing; the thread then ends on its own, and
    // the tick function is destroyed on it.
    void stop(bool waitForRunningTick = true);
    // Started and not stopped.
    [[nodiscard]] bool isRunning() const { return started_.load() && !stopped_.load(); }

    // How many threads whose links have stopped wait for a new link of their
    // label and OS name; one more ends instead.
    static constexpr int kMaxWaitingThreads = 4;
    // How long such a thread waits for a new link before it ends: long
    // enough for the next cue's player, short enough that a burst of players
    // made at once under load leaves no threads behind.
    static constexpr std::chrono::milliseconds kWaitingThreadLifetime{30'000};
    // The lifetime for threads that start waiting from now on (tests shorten
    // it); any thread.
    static void setWaitingThreadLifetime(std::chrono::milliseconds lifetime);
    [[nodiscard]] static std::chrono::milliseconds waitingThreadLifetime();

private:
    struct Shared;
    struct Run;
    class Threads;

    QString label_;
    QByteArray threadName_;  // the OS name before its number
    std::shared_ptr<Shared> shared_;  // also held by the thread while it runs the link
    // Guards runner_ and run_ against a stop() from the tick racing one
    // from the owner; never taken by the tick path itself.
    std::mutex threadMutex_;
    std::thread::id runner_;    // the thread given the link, once started
    std::shared_ptr<Run> run_;  // the link's time on that thread, once started
    // The link's thread waits to be woken by the first unpause (set by
    // start() after run_, cleared by whoever wakes or reclaims it).
    std::atomic<bool> awaitingWake_{false};
    std::atomic<bool> paused_{true};
    std::atomic<bool> started_{false};
    std::atomic<bool> stopped_{false};
};

}  // namespace tv::platform
