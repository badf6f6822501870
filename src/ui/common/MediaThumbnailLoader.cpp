/*
 * Makes and caches small pictures and durations of media files on a worker pool and hands the
 * results back to the main thread. Every worker job goes through startTask, whose shared gate lets
 * the destructor wait for running jobs; answers are posted to context_, so those still queued when
 * the loader goes die with it. Frame thumbnails, plain thumbnails and durations sit in caches
 * under mutex_. Browser previews are keyed by file, shared between requests, served newest first
 * and checked against the file's size and modification time. Hover scrubs keep one decoder per
 * file, one grab in flight and one waiting position, all on the main thread.
 */
#include "ui/common/MediaThumbnailLoader.h"

#include "media/MediaInfo.h"
#include "media/VideoFrameAt.h"
#include "media/VideoScrubReader.h"
#include "project/CueMetadataProbe.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace tv::ui {

namespace {

// Set once by shared() and read by the post routine when the application ends.
MediaThumbnailLoader* sharedLoader = nullptr;

// Picture scaling borrows Qt's global pool, which ends with the application
// object: the shared loader's workers end before it, not at process exit.
void endSharedLoaderWork()
{
    if (sharedLoader)
        sharedLoader->endWork();
}

}  // namespace

MediaThumbnailLoader& MediaThumbnailLoader::shared()
{
    // Made on the first call; the post routine is registered only if an application object exists
    // then, so without one endWork is not called from here.
    static MediaThumbnailLoader* loader = [] {
        sharedLoader = new MediaThumbnailLoader;  // lives to the end of the process
        if (QCoreApplication::instance())
            qAddPostRoutine(&endSharedLoaderWork);
        return sharedLoader;
    }();
    return *loader;
}

void MediaThumbnailLoader::endWork()
{
    // clear drops queued tasks that have not started, then waitForDone blocks until the running
    // ones return; on a pool passed in, this also covers tasks other code put there.
    workers_->clear();
    workers_->waitForDone();
}

// The tasks a loader started on its workers, which may be a pool it does
// not own: the loader's end waits for those running, and those that start
// after it find the gate closed and leave the loader alone.
struct MediaThumbnailLoader::TaskGate {
    std::mutex mutex;
    std::condition_variable idle;
    // Tasks now inside task(); the destructor waits for this to reach 0.
    int running = 0;
    // Set by the destructor; a task starting afterwards returns without running.
    bool closed = false;
};

MediaThumbnailLoader::MediaThumbnailLoader(QThreadPool* workers)
    : gate_(std::make_shared<TaskGate>()), context_(std::make_unique<QObject>())
{
    // With no pool given the loader makes its own; workers_ points at whichever pool is used.
    if (!workers) {
        ownWorkers_ = std::make_unique<QThreadPool>();
        ownWorkers_->setMaxThreadCount(kWorkerThreads);
        ownWorkers_->setObjectName(QStringLiteral("thumbnails"));
    }
    workers_ = workers ? workers : ownWorkers_.get();
}

MediaThumbnailLoader::~MediaThumbnailLoader()
{
    // The workers use the caches and the queue: they end first.
    {
        // Closing under the same lock that tasks take means none can raise running after the wait
        // sees 0; queued tasks hold the gate through their own shared_ptr, so it outlives the
        // loader.
        std::unique_lock lock(gate_->mutex);
        gate_->closed = true;
        gate_->idle.wait(lock, [this] { return gate_->running == 0; });
    }
    // Only an owned pool is waited for; tasks left on a borrowed pool find the gate closed and
    // return.
    if (ownWorkers_)
        ownWorkers_->waitForDone();
}

void MediaThumbnailLoader::startTask(std::function<void()> task, int priority)
{
    workers_->start(
        [gate = gate_, task = std::move(task)] {
            {
                std::lock_guard lock(gate->mutex);
                if (gate->closed)
                    return;
                ++gate->running;
            }
            // Run outside the gate's lock, so tasks run side by side and may take mutex_
            // themselves.
            task();
            std::lock_guard lock(gate->mutex);
            // Only the task that brings the count to 0 wakes the destructor.
            if (--gate->running == 0)
                gate->idle.notify_all();
        },
        priority);
}

QString MediaThumbnailLoader::frameKey(const QUrl& url, double seconds)
{
    const double at = std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
    return url.path() + u'@' + QString::asprintf("%.2f", at);
}

std::optional<QImage> MediaThumbnailLoader::cachedFrameThumbnail(const QUrl& url, double seconds) const
{
    std::lock_guard lock(mutex_);
    // The frame entry wins and the plain thumbnail is the fallback; the image is returned by value
    // while the lock is held, since a later insert may evict the cached pointer.
    if (const QImage* frame = frameCache_.object(frameKey(url, seconds)))
        return *frame;
    if (const QImage* plain = cache_.object(url))
        return *plain;
    return std::nullopt;
}

void MediaThumbnailLoader::storeThumbnail(const QUrl& url, const QImage& image)
{
    std::lock_guard lock(mutex_);
    // QCache owns the new image and replaces any entry already held for the URL.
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
        // Probed for the rotation so the grabbed frame comes out upright; a negative time is
        // clamped to 0.
        const media::MediaInfo info = media::probeMediaInfo(url.toLocalFile());
        picture = media::videoFrameAt(url, std::max(seconds, 0.0), info.rotationDegrees, false,
                                      QSize(kFrameMaxWidth, kFrameMaxHeight));
    } else if (type == model::MediaType::image) {
        if (const std::shared_ptr<const QImage> still = project::stillThumbnail(url.toLocalFile()))
            picture = *still;
    }
    // Either kind is fitted within kFrameMaxWidth x kFrameMaxHeight keeping its aspect; without a
    // usable picture the plain cache is asked, which takes mutex_ itself, so this must not be
    // called holding it.
    if (picture && !picture->isNull())
        return picture->scaled(kFrameMaxWidth, kFrameMaxHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return cachedThumbnail(url);
}

void MediaThumbnailLoader::loadFrameThumbnail(const QUrl& url, model::MediaType type, double seconds,
                                              QObject* receiver, std::function<void(std::optional<QImage>)> done)
{
    const QString key = frameKey(url, seconds);
    // Only the frame cache is checked here; a hit calls done at once on the caller's thread,
    // without the receiver check.
    if (std::optional<QImage> cached = [&]() -> std::optional<QImage> {
            std::lock_guard lock(mutex_);
            if (const QImage* frame = frameCache_.object(key))
                return *frame;
            return std::nullopt;
        }()) {
        done(std::move(cached));
        return;
    }
    // QPointer becomes null when the receiver is destroyed, so a dead receiver's done is skipped.
    QPointer<QObject> target(receiver);
    startTask([this, url, type, seconds, key, target, done = std::move(done)]() mutable {
        std::optional<QImage> frame = makeFrame(url, type, seconds);
        // A result of makeFrame is stored under the frame key, including a plain thumbnail it fell
        // back to; no result stores nothing.
        if (frame) {
            std::lock_guard lock(mutex_);
            frameCache_.insert(key, new QImage(*frame));
        }
        // The receiver is checked on the main thread, where it lives.
        QMetaObject::invokeMethod(
            context_.get(),
            [target, frame = std::move(frame), done = std::move(done)]() mutable {
                // If the loader is destroyed before this runs, context_ goes with it and the
                // queued call is dropped.
                if (target)
                    done(std::move(frame));
            },
            Qt::QueuedConnection);
    });
}

namespace {

struct FileStamp {
    // -1 marks a missing file, so a file that vanishes never matches a stamp taken while it
    // existed.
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
    // Scales up or down to fit kThumbnailMaxWidth x kThumbnailMaxHeight keeping aspect: 1920 x
    // 1080 becomes 120 x 67.
    return picture.scaled(MediaThumbnailLoader::kThumbnailMaxWidth, MediaThumbnailLoader::kThumbnailMaxHeight,
                          Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QImage> stillPicture(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // The header size lets a huge file be refused and the decode happen straight at thumbnail
    // size; for example 12,000 x 9,000 is 108 million pixels, over kMaxStillPixels, so none is
    // returned and the fallback below is not tried.
    if (size.isValid()) {
        // Refused from the header: a huge still would be decoded whole first.
        if (qint64(size.width()) * size.height() > MediaThumbnailLoader::kMaxStillPixels)
            return std::nullopt;
        // A failed read with a valid size falls through to project::stillThumbnail.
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

// A frame within the scrub bounds (a video smaller than them is enlarged).
std::optional<QImage> scrubFrameOf(const std::optional<QImage>& frame)
{
    // A null image counts as no frame.
    if (!frame || frame->isNull())
        return std::nullopt;
    return frame->scaled(MediaThumbnailLoader::kScrubMaxWidth, MediaThumbnailLoader::kScrubMaxHeight,
                         Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<double> MediaThumbnailLoader::cachedDuration(const QUrl& url) const
{
    // Subject to the same stamp check as cachedPreview, so a changed file reports no duration.
    return cachedPreview(url).duration;
}

MediaThumbnailLoader::Preview MediaThumbnailLoader::cachedPreview(const QUrl& url) const
{
    // The file is looked at before the lock is taken, so a slow disk never holds mutex_; this runs
    // on whatever thread calls.
    const FileStamp now = stampOf(url);
    std::lock_guard lock(mutex_);
    const auto stamp = stamps_.constFind(url);
    // Only a stamp that disagrees hides the caches; a file with no stamp yet, such as one filled
    // by storeThumbnail alone, returns what is cached.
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
    // A duration passed in is kept; the probe only fills a missing one, and only with a finite
    // value above 0.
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
        // Half the duration but no later than 1 s: 0.8 s gives 0.4 s and 10 s gives 1 s; an
        // unknown duration uses 0.5 s.
        const double at = preview.duration ? std::min(*preview.duration * 0.5, 1.0) : 0.5;
        if (const std::optional<QImage> frame =
                media::videoFrameAt(url, at, rotation, false, QSize(kThumbnailMaxWidth, kThumbnailMaxHeight));
            frame && !frame->isNull())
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
    // Other types get no thumbnail and no duration beyond the one passed in.
    default:
        break;
    }
    return preview;
}

// One per file with a load waiting or running; answers holds every request's callback, so one load
// answers them all.
struct MediaThumbnailLoader::PreviewRequest {
    // Set by the first request; the type of later requests for the same file is ignored.
    model::MediaType type = model::MediaType::video;
    Prepare prepare;  // the latest request's
    // Set when a worker takes the file; from then on cancelPreview leaves the answers alone.
    bool started = false;
    std::vector<std::pair<Ticket, std::function<void(Preview)>>> answers;
};

MediaThumbnailLoader::Ticket MediaThumbnailLoader::loadPreview(const QUrl& url, model::MediaType type,
                                                              QObject* receiver, std::function<void(Preview)> done,
                                                              Prepare prepare)
{
    QPointer<QObject> target(receiver);
    // Wrapped so an answer for a destroyed receiver is dropped.
    auto answer = [target, done = std::move(done)](Preview preview) {
        if (target)
            done(std::move(preview));
    };
    Ticket ticket = 0;
    bool queued = false;
    {
        std::lock_guard lock(mutex_);
        // Tickets start at 1 and only grow, so each names one request for the loader's life.
        ticket = ++lastTicket_;
        std::shared_ptr<PreviewRequest>& request = previews_[url];
        if (!request) {
            request = std::make_shared<PreviewRequest>();
            request->type = type;
        }
        request->answers.emplace_back(ticket, std::move(answer));
        // An empty prepare keeps the one an earlier request gave.
        if (prepare)
            request->prepare = std::move(prepare);
        ticketFiles_.insert(ticket, url);
        // A running load gets no new task: its answers are read only when the result is posted on
        // the main thread, so this ticket is answered too.
        if (!request->started) {
            // Asked again while waiting: it moves to the front of the queue.
            waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), url), waiting_.end());
            waiting_.push_back(url);
            queued = true;
        }
    }
    // Each task serves whichever file is newest in waiting_, not necessarily this one; a file
    // asked for again adds a task, and a surplus task finds the queue empty and returns.
    if (queued)
        startTask([this] { runNextPreview(); });
    return ticket;
}

void MediaThumbnailLoader::cancelPreview(Ticket ticket)
{
    std::lock_guard lock(mutex_);
    // take forgets the ticket even when its load has started; an unknown ticket gives a default
    // QUrl.
    const QUrl url = ticketFiles_.take(ticket);
    const auto found = previews_.find(url);
    if (found == previews_.end() || (*found)->started)
        return;
    auto& answers = (*found)->answers;
    answers.erase(std::remove_if(answers.begin(), answers.end(), [&](const auto& entry) { return entry.first == ticket; }),
                  answers.end());
    // With its last answer gone, the file leaves both the request table and the queue; its task
    // already posted later serves another file or finds the queue empty.
    if (answers.empty()) {
        previews_.erase(found);
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), url), waiting_.end());
    }
}

int MediaThumbnailLoader::previewsStarted() const
{
    std::lock_guard lock(mutex_);
    return started_;
}

void MediaThumbnailLoader::runNextPreview()
{
    QUrl url;
    model::MediaType type = model::MediaType::video;
    Prepare prepare;
    {
        std::lock_guard lock(mutex_);
        // A task for a request cancelled since finds the queue shorter.
        if (waiting_.empty())
            return;
        // Newest first: the back of waiting_ holds the latest file queued.
        url = waiting_.back();
        waiting_.pop_back();
        // A file is in waiting_ only while its request exists, since cancelPreview removes both
        // together, so operator[] finds the entry here.
        const std::shared_ptr<PreviewRequest>& request = previews_[url];
        request->started = true;
        type = request->type;
        // Copied under the lock; a prepare given after this point reaches the request but not this
        // load.
        prepare = request->prepare;
        ++started_;
    }
    // Looked at outside the lock; a missing file has size -1 and so never matches a stored stamp.
    const FileStamp now = stampOf(url);
    const bool wantsDuration = type == model::MediaType::video || type == model::MediaType::audio;
    Preview made;
    bool known = false;
    std::optional<double> knownDuration;
    {
        std::lock_guard lock(mutex_);
        const auto stamp = stamps_.constFind(url);
        const bool unchanged = stamp != stamps_.constEnd() && stamp->size == now.size && stamp->modified == now.modified;
        if (unchanged) {
            if (const QImage* plain = cache_.object(url))
                made.thumbnail = *plain;
            if (const double* seconds = durationCache_.object(url))
                made.duration = *seconds;
            knownDuration = made.duration;
            // Cached data is enough if the last attempt failed, or a thumbnail is there plus a
            // duration when the type has one; a video whose thumbnail was evicted is made again
            // with its cached duration passed in.
            known = stamp->failed || (made.thumbnail && (made.duration || !wantsDuration));
        }
    }
    // Made without the lock, since decoding is slow; the stamp records a failure when no thumbnail
    // came, so that file is not retried until its size or time changes.
    if (!known) {
        made = makePreview(url, type, knownDuration);
        std::lock_guard lock(mutex_);
        if (made.thumbnail)
            cache_.insert(url, new QImage(*made.thumbnail));
        if (made.duration)
            durationCache_.insert(url, new double(*made.duration));
        stamps_.insert(url, {now.size, now.modified, !made.thumbnail});
    }
    // prepare runs on the worker, also for a thumbnail that came from the cache.
    if (made.thumbnail && prepare)
        made.prepared = prepare(*made.thumbnail);
    QMetaObject::invokeMethod(
        context_.get(),
        [this, url, made = std::move(made)] {
            // Taking the request out means one made after this starts a fresh load; its tickets
            // are forgotten before any answer runs, so cancelling them later does nothing.
            std::shared_ptr<PreviewRequest> request;
            {
                std::lock_guard lock(mutex_);
                request = previews_.take(url);
                --started_;
                if (request) {
                    for (const auto& entry : request->answers)
                        ticketFiles_.remove(entry.first);
                }
            }
            if (!request)
                return;
            // Answers run outside the lock, so a callback may call loadPreview again; each answer
            // gets its own copy of made.
            for (auto& entry : request->answers)
                entry.second(made);
        },
        Qt::QueuedConnection);
}

// One per file with a grab in flight, a grab waiting, or an idle open decoder; main thread only.
struct MediaThumbnailLoader::ScrubSlot {
    std::optional<double> next;  // the latest position asked for while a grab runs
    QPointer<QObject> receiver;
    std::function<void(std::optional<ScrubFrame>)> done;
    Prepare prepare;  // the latest request's
    // The open decoder, here between grabs and with the worker during one.
    std::shared_ptr<media::VideoScrubReader> reader;
    bool running = false;
    bool leaving = false;  // endScrub came: the reader goes after the last grab
    quint64 lastRequest = 0;  // for the idle close: a request since makes it stale
};

std::optional<QImage> MediaThumbnailLoader::makeScrubFrame(const QUrl& url, double seconds, double rotationDegrees)
{
    // Opens the file for this one call, unlike the decoder that loadScrubFrame keeps between
    // grabs.
    return scrubFrameOf(media::videoFrameAt(url, seconds, rotationDegrees, false, QSize(kScrubMaxWidth, kScrubMaxHeight)));
}

void MediaThumbnailLoader::loadScrubFrame(const QUrl& url, double seconds, QObject* receiver,
                                          std::function<void(std::optional<ScrubFrame>)> done, Prepare prepare)
{
    // Made on the first request; each call replaces receiver, done and prepare, so only the latest
    // caller is answered.
    std::shared_ptr<ScrubSlot>& slot = scrubs_[url];
    if (!slot)
        slot = std::make_shared<ScrubSlot>();
    slot->receiver = receiver;
    slot->done = std::move(done);
    slot->prepare = std::move(prepare);
    // A new request after endScrub cancels the close that was pending.
    slot->leaving = false;
    // Marks this request so an idle timer set before it does nothing.
    slot->lastRequest = ++scrubRequests_;
    if (slot->running) {
        // Only the newest waiting position is kept: asking for 1 s, 2 s and 3 s during one grab
        // runs only 3 s next.
        slot->next = seconds;
        return;
    }
    startScrub(url, seconds);
}

void MediaThumbnailLoader::endScrub(const QUrl& url)
{
    const auto found = scrubs_.find(url);
    if (found == scrubs_.end())
        return;
    // The running grab holds the reader; the close happens in scrubAnswered once it comes back.
    if ((*found)->running) {
        (*found)->leaving = true;
        return;
    }
    closeScrub(std::move((*found)->reader));
    scrubs_.erase(found);
}

void MediaThumbnailLoader::closeScrub(std::shared_ptr<media::VideoScrubReader> reader)
{
    // Closing joins the decoder's threads: on a worker, never here.
    if (reader)
        startTask([reader = std::move(reader)]() mutable { reader.reset(); });
}

int MediaThumbnailLoader::openScrubFiles() const
{
    // A running slot's reader is on the worker, so running counts as open too.
    return static_cast<int>(std::count_if(scrubs_.cbegin(), scrubs_.cend(),
                                          [](const std::shared_ptr<ScrubSlot>& slot) { return slot->running || slot->reader; }));
}

void MediaThumbnailLoader::startScrub(const QUrl& url, double seconds)
{
    // The slot exists here: loadScrubFrame has just made it or scrubAnswered found it.
    const std::shared_ptr<ScrubSlot> slot = scrubs_.value(url);
    slot->running = true;
    // Ahead of waiting previews: the pointer is on this row now.
    startTask(
        [this, url, seconds, reader = std::move(slot->reader), prepare = slot->prepare]() mutable {
            // A first grab, or one after a close: the file is probed for rotation and a new
            // decoder opened.
            if (!reader) {
                const double degrees = media::probeMediaInfo(url.toLocalFile()).rotationDegrees;
                reader = std::make_shared<media::VideoScrubReader>(url, degrees, QSize(kScrubMaxWidth, kScrubMaxHeight));
            }
            const int opensBefore = reader->opens();
            std::optional<ScrubFrame> frame;
            if (std::optional<QImage> made = scrubFrameOf(reader->frameAt(seconds))) {
                frame.emplace();
                frame->frame = std::move(*made);
                if (prepare)
                    frame->prepared = prepare(frame->frame);
            }
            // The difference in opens() counts the times this grab opened the file; it is summed
            // into scrubOpens_ on the main thread.
            const int opened = reader->opens() - opensBefore;
            QMetaObject::invokeMethod(
                context_.get(),
                [this, url, opened, reader = std::move(reader), frame = std::move(frame)]() mutable {
                    // The slot is still in scrubs_: endScrub only marks a running slot leaving,
                    // and the idle timer skips running slots.
                    const std::shared_ptr<ScrubSlot> slot = scrubs_.value(url);
                    scrubOpens_ += opened;
                    slot->reader = std::move(reader);
                    slot->running = false;
                    // A destroyed receiver drops the frame, but the waiting position or close
                    // below still goes ahead.
                    if (slot->receiver && slot->done)
                        slot->done(std::move(frame));
                    scrubAnswered(url);
                },
                Qt::QueuedConnection);
        },
        1);
}

void MediaThumbnailLoader::scrubAnswered(const QUrl& url)
{
    const auto found = scrubs_.find(url);
    if (found == scrubs_.end())
        return;
    const std::shared_ptr<ScrubSlot> slot = *found;
    // A waiting position starts the next grab at once with the reader just returned.
    if (const std::optional<double> next = std::exchange(slot->next, std::nullopt)) {
        startScrub(url, *next);
        return;
    }
    // endScrub came during the grab and nothing waits, so the decoder closes now.
    if (slot->leaving) {
        closeScrub(std::move(slot->reader));
        scrubs_.erase(found);
        return;
    }
    // The captured lastRequest must still match when the timer fires, so any request in between,
    // or a grab still running, keeps the decoder open; the timer belongs to context_ and dies with
    // the loader.
    QTimer::singleShot(kScrubIdleCloseMs, context_.get(), [this, url, request = slot->lastRequest] {
        const auto idle = scrubs_.find(url);
        if (idle != scrubs_.end() && !(*idle)->running && (*idle)->lastRequest == request) {
            closeScrub(std::move((*idle)->reader));
            scrubs_.erase(idle);
        }
    });
}

}  // namespace tv::ui
