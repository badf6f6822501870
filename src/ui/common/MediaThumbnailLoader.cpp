#include "ui/common/MediaThumbnailLoader.h"

#include "media/MediaInfo.h"
#include "media/VideoFrameAt.h"
#include "project/CueMetadataProbe.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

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
        picture = media::videoFrameAt(url, std::max(seconds, 0.0), info.rotationDegrees);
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

}  // namespace tv::ui
