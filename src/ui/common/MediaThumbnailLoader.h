#pragma once
// Small pictures of media files, made on demand and kept in memory: the
// clip bars' frames of a video or still at a time (the frame cache), and
// the files' own thumbnails that the media browser fills (the plain
// cache). Lookups never start work; loads decode on a worker and answer on
// the main thread while the receiver lives. Any thread for lookups and
// stores; loads are started on the main thread.

#include "model/MediaType.h"

#include <QCache>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <mutex>
#include <optional>

class QObject;
class QThreadPool;

namespace tv::ui {

class MediaThumbnailLoader {
public:
    static constexpr int kThumbnailCacheLimit = 600;
    static constexpr int kFrameCacheLimit = 1200;
    // Longest sides of a frame picture, pixels; shown at 44 × 28 points.
    static constexpr int kFrameMaxWidth = 140;
    static constexpr int kFrameMaxHeight = 90;

    [[nodiscard]] static MediaThumbnailLoader& shared();
    // `workers` none: the global pool.
    explicit MediaThumbnailLoader(QThreadPool* workers = nullptr);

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

private:
    [[nodiscard]] std::optional<QImage> makeFrame(const QUrl& url, model::MediaType type, double seconds) const;

    QThreadPool* workers_;
    mutable std::mutex mutex_;
    QCache<QString, QImage> frameCache_{kFrameCacheLimit};
    QCache<QUrl, QImage> cache_{kThumbnailCacheLimit};
};

}  // namespace tv::ui
