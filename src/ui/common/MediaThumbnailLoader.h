#pragma once
// Small pictures of media files, made on demand and kept in memory: the
// clip bars' frames of a video or still at a time (the frame cache), and
// the files' own thumbnails that the media browser fills (the plain
// cache), and the hover-scrub frames of the browser's rows. Lookups never
// start work; loads decode on the loader's two worker threads and answer on
// the main thread while the receiver lives. Any thread for lookups and
// stores; loads are started on the main thread, which never touches the
// file itself (a dead network mount must not stall it).

#include "model/MediaType.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QObject;
class QThreadPool;

namespace tv::media {
class VideoScrubReader;
}

namespace tv::ui {

class MediaThumbnailLoader {
public:
    static constexpr int kThumbnailCacheLimit = 600;
    static constexpr int kFrameCacheLimit = 1200;
    // Longest sides of a frame picture, pixels; shown at 44 × 28 points.
    static constexpr int kFrameMaxWidth = 140;
    static constexpr int kFrameMaxHeight = 90;

    static constexpr int kWorkerThreads = 2;

    [[nodiscard]] static MediaThumbnailLoader& shared();
    // `workers` none: the loader's own pool of kWorkerThreads threads.
    explicit MediaThumbnailLoader(QThreadPool* workers = nullptr);
    ~MediaThumbnailLoader();
    // Drops the work not started and waits for the running work.
    void endWork();
    MediaThumbnailLoader(const MediaThumbnailLoader&) = delete;
    MediaThumbnailLoader& operator=(const MediaThumbnailLoader&) = delete;

    // The file's path, "@", the time (below 0 or no number: 0) as "%.2f".
    [[nodiscard]] static QString frameKey(const QUrl& url, double seconds);
    // The frame entry for the time, else the file's own thumbnail, else none.
    [[nodiscard]] std::optional<QImage> cachedFrameThumbnail(const QUrl& url, double seconds) const;
    // Makes the frame (a video at the time, a still's picture), caches it
    // and hands it to `done` on the main thread while `receiver` lives; a file that gives none
    // falls back to its own thumbnail. Failures are not cached.
    void loadFrameThumbnail(const QUrl& url, model::MediaType type, double seconds, QObject* receiver,
                            std::function<void(std::optional<QImage>)> done);

    void storeThumbnail(const QUrl& url, const QImage& image);
    [[nodiscard]] std::optional<QImage> cachedThumbnail(const QUrl& url) const;

    // ---- the media browser's thumbnails and durations ----
    static constexpr int kDurationCacheLimit = 1500;
    // A still whose header says more pixels than this is not decoded.
    static constexpr qint64 kMaxStillPixels = 100'000'000;
    static constexpr int kThumbnailMaxWidth = 120;  // pixels; shown at 44 x 28 points
    static constexpr int kThumbnailMaxHeight = 80;

    [[nodiscard]] std::optional<double> cachedDuration(const QUrl& url) const;
    struct Preview {
        std::optional<QImage> thumbnail;
        std::optional<double> duration;  // seconds, finite and above 0
        QImage prepared;  // what loadPreview's `prepare` made of the thumbnail on the worker; null without it
    };
    // Runs on a worker over a thumbnail or a scrub frame: what the main
    // thread draws as it stands (making it there at each arrival or each
    // paint is the dearest step of showing a picture).
    using Prepare = std::function<QImage(const QImage& picture)>;
    // What the caches hold for the file while it is unchanged on disk; a
    // file whose size or modification time changed has none. Any thread.
    [[nodiscard]] Preview cachedPreview(const QUrl& url) const;
    // Makes what is missing on a worker (a video's frame at min(duration /
    // 2, 1 s), a still's picture, a sequence's first frame, an audio file's
    // cover picture; durations of video and audio), caches it, failures
    // included, and hands it to `done` on the main thread while `receiver`
    // lives. One load per file at a time: a second request while one runs
    // gets the first one's answer. Waiting requests are served newest
    // first, so the rows on screen now come before those scrolled past.
    // The file is looked at on a worker only, even when its preview is cached.
    // With `prepare` (the latest request's, when several share a load) the
    // answer's `prepared` is what it made of the thumbnail.
    using Ticket = quint64;
    Ticket loadPreview(const QUrl& url, model::MediaType type, QObject* receiver,
                       std::function<void(Preview)> done, Prepare prepare = {});
    // Main thread. A request that has not started is dropped (its `done`
    // never runs); one already running still answers.
    void cancelPreview(Ticket ticket);
    // Requests started but not yet answered; for tests and benchmarks.
    [[nodiscard]] int previewsStarted() const;

    // ---- hover scrub ----
    static constexpr int kScrubMaxWidth = 88;  // pixels; shown at 44 x 28 points
    static constexpr int kScrubMaxHeight = 56;
    struct ScrubFrame {
        QImage frame;     // at most kScrubMaxWidth x kScrubMaxHeight
        QImage prepared;  // what `prepare` made of the frame on the worker; null without it
    };
    // A video's frame at the time, at most kScrubMaxWidth x kScrubMaxHeight,
    // and with `prepare` what it makes of it, to `done` on the main thread
    // while `receiver` lives; none when the file gives none. One grab per
    // file in flight: a request made while one runs replaces any waiting
    // one and runs when it ends, so answers come in request order and an
    // older frame never follows a newer one. The file's decoder stays open
    // between grabs, so a time a little ahead is decoded forward rather
    // than from its keyframe, until endScrub or kScrubIdleCloseMs without
    // a request. Main thread.
    void loadScrubFrame(const QUrl& url, double seconds, QObject* receiver,
                        std::function<void(std::optional<ScrubFrame>)> done, Prepare prepare = {});
    // The pointer left the file's row: its decoder is closed, after the
    // grabs already asked for. Main thread.
    void endScrub(const QUrl& url);
    // A scrubbed file's decoder is closed after this long without a request.
    static constexpr int kScrubIdleCloseMs = 2000;
    // For tests and benchmarks: the times scrub grabs opened a file, and
    // the files whose scrub decoder is open now. Main thread.
    [[nodiscard]] int scrubOpens() const { return scrubOpens_; }
    [[nodiscard]] int openScrubFiles() const;
    // Blocking: what loadScrubFrame makes.
    [[nodiscard]] static std::optional<QImage> makeScrubFrame(const QUrl& url, double seconds, double rotationDegrees);
    // Blocking: what loadPreview makes, without the caches.
    [[nodiscard]] static Preview makePreview(const QUrl& url, model::MediaType type,
                                             std::optional<double> knownDuration);

private:
    struct PreviewRequest;
    struct ScrubSlot;
    struct TaskGate;
    // Runs `task` on the workers unless the loader has gone by the time it starts.
    void startTask(std::function<void()> task, int priority = 0);
    void runNextPreview();
    void startScrub(const QUrl& url, double seconds);
    void scrubAnswered(const QUrl& url);
    void closeScrub(std::shared_ptr<media::VideoScrubReader> reader);

    [[nodiscard]] std::optional<QImage> makeFrame(const QUrl& url, model::MediaType type, double seconds) const;

    std::unique_ptr<QThreadPool> ownWorkers_;
    QThreadPool* workers_;
    std::shared_ptr<TaskGate> gate_;
    mutable std::mutex mutex_;
    QCache<QString, QImage> frameCache_{kFrameCacheLimit};
    QCache<QUrl, QImage> cache_{kThumbnailCacheLimit};
    // The file's size and modification time when its preview was made,
    // and whether making it failed (a failure is not retried until the
    // file changes).
    struct Stamp {
        qint64 size = -1;
        qint64 modified = 0;  // ms since the epoch
        bool failed = false;
    };
    QCache<QUrl, double> durationCache_{kDurationCacheLimit};
    QHash<QUrl, Stamp> stamps_;
    // Under the mutex: the preview requests by file, and the files waiting
    // for a worker, newest last.
    QHash<QUrl, std::shared_ptr<PreviewRequest>> previews_;
    QHash<Ticket, QUrl> ticketFiles_;
    std::vector<QUrl> waiting_;
    Ticket lastTicket_ = 0;
    int started_ = 0;
    // Answers are posted to the context, so that those still queued when
    // the loader goes are dropped with it.
    std::unique_ptr<QObject> context_;
    // Main thread.
    QHash<QUrl, std::shared_ptr<ScrubSlot>> scrubs_;
    int scrubOpens_ = 0;
    quint64 scrubRequests_ = 0;
};

}  // namespace tv::ui
