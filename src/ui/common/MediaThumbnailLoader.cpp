#include "ui/common/MediaThumbnailLoader.h"

#include "media/MediaInfo.h"
#include "media/VideoFrameAt.h"
#include "project/CueMetadataProbe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

namespace tv::ui {

MediaThumbnailLoader& MediaThumbnailLoader::shared()
{
    static MediaThumbnailLoader loader;
    return loader;
}

MediaThumbnailLoader::MediaThumbnailLoader(QThreadPool* workers)
    : workers_(workers ? workers : QThreadPool::globalInstance())
{
}

QString MediaThumbnailLoader::frameKey(const QUrl& url, double seconds)
{
    const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    return url.path() + u'@' + QString::asprintf("%.2f", at);
}

std::optional<QImage> MediaThumbnailLoader::cachedFrameThumbnail(const QUrl& url, double seconds) const
{
    std::lock_guard lock(mutex_);
    if (const QImage* frame = frameCache_.object(frameKey(url, seconds)))
        return *frame;
    if (const QImage* plain = cache_.object(url))
        return *plain;
    return std::nullopt;
}

void MediaThumbnailLoader::storeThumbnail(const QUrl& url, const QImage& image)
{
    std::lock_guard lock(mutex_);
    cache_.insert(url, new QImage(image));
}

std::optional<QImage> MediaThumbnailLoader::cachedThumbnail(const QUrl& url) const
{
    std::lock_guard lock(mutex_);
    if (const QImage* plain = cache_.object(url))
        return *plain;
    return std::nullopt;
}

std::optional<QImage> MediaThumbnailLoader::makeFrame(const QUrl& url, model::MediaType type, double seconds) const
{
    std::optional<QImage> picture;
    if (type == model::MediaType::video) {
        const media::MediaInfo info = media::probeMediaInfo(url.toLocalFile());
        picture = media::videoFrameAt(url, std::max(seconds, 0.0), info.rotationDegrees, false);
    } else if (type == model::MediaType::image) {
        if (const std::shared_ptr<const QImage> still = project::stillThumbnail(url.toLocalFile()))
            picture = *still;
    }
    if (picture && !picture->isNull())
        return picture->scaled(kFrameMaxWidth, kFrameMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return cachedThumbnail(url);
}

void MediaThumbnailLoader::loadFrameThumbnail(const QUrl& url, model::MediaType type, double seconds,
                                              QObject* receiver, std::function<void(std::optional<QImage>)> done)
{
    const QString key = frameKey(url, seconds);
    if (std::optional<QImage> cached = [&]() -> std::optional<QImage> {
            std::lock_guard lock(mutex_);
            if (const QImage* frame = frameCache_.object(key))
                return *frame;
            return std::nullopt;
        }()) {
        done(std::move(cached));
        return;
    }
    QPointer<QObject> target(receiver);
    workers_->start([this, url, type, seconds, key, target, done = std::move(done)]() mutable {
        std::optional<QImage> frame = makeFrame(url, type, seconds);
        if (frame) {
            std::lock_guard lock(mutex_);
            frameCache_.insert(key, new QImage(*frame));
        }
        // The receiver is checked on the main thread, where it lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, frame = std::move(frame), done = std::move(done)]() mutable {
                if (target)
                    done(std::move(frame));
            },
            Qt::QueuedConnection);
    });
}

namespace {

struct FileStamp {
    qint64 size = -1;
    qint64 modified = 0;
};

FileStamp stampOf(const QUrl& url)
{
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

QImage fitted(const QImage& picture)
{
    return picture.scaled(MediaThumbnailLoader::kThumbnailMaxWidth, MediaThumbnailLoader::kThumbnailMaxHeight,
                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> stillPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        // Refused from the header: a huge still would be decoded whole first.
        if (qint64(size.width()) * size.height() > MediaThumbnailLoader::kMaxStillPixels)
            return std::nullopt;
        reader.setScaledSize(size.scaled(MediaThumbnailLoader::kThumbnailMaxWidth,
                                         MediaThumbnailLoader::kThumbnailMaxHeight, Qt::KeepAspectRatio));
        QImage picture = reader.read();
        if (!picture.isNull())
            return picture;
    }
    // DPX and the formats the image reader does not know.
    if (const std::shared_ptr<const QImage> still = project::stillThumbnail(path); still && !still->isNull())
        return fitted(*still);
    return std::nullopt;
}

}  // namespace

std::optional<double> MediaThumbnailLoader::cachedDuration(const QUrl& url) const
{
    return cachedPreview(url).duration;
}

MediaThumbnailLoader::Preview MediaThumbnailLoader::cachedPreview(const QUrl& url) const
{
    const FileStamp now = stampOf(url);
    std::lock_guard lock(mutex_);
    const auto stamp = stamps_.constFind(url);
    if (stamp != stamps_.constEnd() && (stamp->size != now.size || stamp->modified != now.modified))
        return {};
    Preview preview;
    if (const QImage* plain = cache_.object(url))
        preview.thumbnail = *plain;
    if (const double* seconds = durationCache_.object(url))
        preview.duration = *seconds;
    return preview;
}

MediaThumbnailLoader::Preview MediaThumbnailLoader::makePreview(const QUrl& url, model::MediaType type,
                                                               std::optional<double> knownDuration)
{
    using model::MediaType;
    Preview preview;
    const QString path = url.toLocalFile();
    preview.duration = knownDuration;
    double rotation = 0.0;
    if (type == MediaType::video || type == MediaType::audio) {
        const media::MediaInfo info = media::probeMediaInfo(path);
        rotation = info.rotationDegrees;
        if (!preview.duration && info.seconds && std::isfinite(*info.seconds) && *info.seconds > 0)
            preview.duration = info.seconds;
    }
    switch (type) {
    case MediaType::video: {
        const double at = preview.duration ? std::min(*preview.duration * 0.5, 1.0) : 0.5;
        if (const std::optional<QImage> frame = media::videoFrameAt(url, at, rotation, false); frame && !frame->isNull())
            preview.thumbnail = fitted(*frame);
        break;
    }
    case MediaType::audio:
        if (const std::optional<QImage> cover = media::attachedPicture(path))
            preview.thumbnail = fitted(*cover);
        break;
    case MediaType::image:
    case MediaType::imageSequence:
        // A sequence's browser entry hands over its first frame's file.
        preview.thumbnail = stillPicture(path);
        break;
    default:
        break;
    }
    return preview;
}

void MediaThumbnailLoader::loadPreview(const QUrl& url, model::MediaType type, QObject* receiver,
                                       std::function<void(Preview)> done)
{
    QPointer<QObject> target(receiver);
    auto answer = [target, done = std::move(done)](Preview preview) {
        if (target)
            done(std::move(preview));
    };
    const Preview cached = cachedPreview(url);
    const bool wantsDuration = type == model::MediaType::video || type == model::MediaType::audio;
    const FileStamp now = stampOf(url);
    bool known = false;
    bool running = false;
    {
        std::lock_guard lock(mutex_);
        const auto stamp = stamps_.constFind(url);
        const bool unchanged =
            stamp != stamps_.constEnd() && stamp->size == now.size && stamp->modified == now.modified;
        known = unchanged && (stamp->failed || (cached.thumbnail && (cached.duration || !wantsDuration)));
        if (!known) {
            running = inFlight_.contains(url);
            inFlight_[url].push_back(answer);
        }
    }
    if (known) {
        answer(cached);
        return;
    }
    if (running)
        return;
    workers_->start([this, url, type, known = cached.duration] {
        const FileStamp before = stampOf(url);
        Preview made = makePreview(url, type, known);
        {
            std::lock_guard lock(mutex_);
            if (made.thumbnail)
                cache_.insert(url, new QImage(*made.thumbnail));
            if (made.duration)
                durationCache_.insert(url, new double(*made.duration));
            stamps_.insert(url, {before.size, before.modified, !made.thumbnail});
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, url, made = std::move(made)] {
                std::vector<std::function<void(Preview)>> waiting;
                {
                    std::lock_guard lock(mutex_);
                    waiting = inFlight_.take(url);
                }
                for (auto& answer : waiting)
                    answer(made);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tv::ui
