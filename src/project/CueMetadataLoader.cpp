/*
 * Probes each media cue on a thread pool and posts the result back to the main thread. There it is
 * written into the host's cue list only while isCurrent still holds. For kinds other than images
 * and image sequences it then starts a waveform request, whose result passes the same check. Each
 * loadCueMetadata call increments nextSequence_ and stores the new number under the cue id in
 * newestRequest_, so a later request makes earlier results stale. QPointer guards let queued
 * callbacks run after the loader is destroyed without touching it.
 */
#include "project/CueMetadataLoader.h"

#include "audio/AudioWaveformLoader.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "project/CueMetadataProbe.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

namespace tv::project {

namespace {
using namespace Qt::Literals::StringLiterals;
}  // namespace

// Null options are replaced by the shared instances here, so later code never checks them for
// null.
CueMetadataLoader::CueMetadataLoader(CueMetadataHost& host, Options options, QObject* parent)
    : QObject(parent), host_(host), options_(options)
{
    if (options_.errors == nullptr)
        options_.errors = &diagnostics::ErrorManager::shared();
    if (options_.pool == nullptr)
        options_.pool = QThreadPool::globalInstance();
    if (options_.waveforms == nullptr)
        options_.waveforms = &audio::AudioWaveformLoader::shared();
}

void CueMetadataLoader::loadCueMetadata(const QUuid& id, const QUrl& url, model::MediaType kind, const QString& name)
{
    // These kinds get no sequence number, so an earlier request for the same id stays current.
    if (kind == model::MediaType::wait || kind == model::MediaType::group)
        return;
    host_.logStatus(u"Spawning metadata loading task for "_s + name + u" (Type: "_s + model::toString(kind) + u")"_s);
    // The sequence descriptor is read on the main thread and copied into the task; a cue no longer
    // listed is probed with none.
    const std::optional<model::PlaylistItem> current = host_.item(id);
    std::optional<model::ImageSequenceDescriptor> sequence;
    if (current)
        sequence = current->imageSequenceDescriptor;
    // Pre-increment makes the first request 1; insert overwrites the cue's previous number, and
    // that is what makes older results stale.
    const Request request{id, url, kind, name, ++nextSequence_};
    newestRequest_.insert(id, request.sequence);

    QPointer<CueMetadataLoader> self(this);
    options_.pool->start([self, request, sequence] {
        CueMetadata metadata = probeCueMetadata(request.url, request.kind, sequence);
        // Logged on the worker for every result, stale or not; only the error report below depends
        // on the current check.
        if (metadata.durationError) {
            qCCritical(diagnostics::AppLogger::fileIO()).noquote()
                << u"Failed to load duration for %1: %2"_s.arg(request.name, *metadata.durationError);
        } else if (request.kind == model::MediaType::video && !metadata.thumbnail) {
            qCCritical(diagnostics::AppLogger::fileIO()).noquote()
                << u"Failed to generate any thumbnail for %1"_s.arg(request.name);
        }
        // Queued to qApp rather than to this, so the callback is still delivered if the loader is
        // gone, and the QPointer check then drops it.
        QMetaObject::invokeMethod(
            qApp,
            [self, request, metadata = std::move(metadata)] {
                // A superseded request's values and failures are stale alike.
                if (!self || !self->isCurrent(request))
                    return;
                if (metadata.durationError)
                    self->reportMediaAccessError(request, *metadata.durationError);
                self->applyLoadedMetadata(request, metadata);
                if (request.kind != model::MediaType::image && request.kind != model::MediaType::imageSequence)
                    self->requestWaveform(request);
            },
            Qt::QueuedConnection);
    });
}

// Both must hold. Example: request 3 fails when the cue's newest is 4; request 4 fails too if the
// cue was removed or relinked to another URL.
bool CueMetadataLoader::isCurrent(const Request& request) const
{
    if (newestRequest_.value(request.id) != request.sequence)
        return false;
    const std::optional<model::PlaylistItem> item = host_.item(request.id);
    return item && item->url == request.url;
}

void CueMetadataLoader::applyLoadedMetadata(const Request& request, const CueMetadata& metadata)
{
    if (!isCurrent(request))
        return;
    // The dereference rests on the check above, which returns false for a cue that is gone.
    model::PlaylistItem item = *host_.item(request.id);
    // Each field goes out in its own assignment, so the list changes once for the duration and
    // once for the thumbnail. The out point is filled only when it is not yet set and a duration
    // came back.
    item.duration = metadata.duration;
    host_.writeItem(item);
    item.thumbnail = metadata.thumbnail;
    host_.writeItem(item);
    if (!item.outPoint && metadata.duration) {
        item.outPoint = metadata.duration;
        host_.writeItem(item);
    }
}

void CueMetadataLoader::requestWaveform(const Request& request)
{
    // The watcher is a child of the loader and this connection's context is the loader, so the
    // callback cannot run on a destroyed loader; the watcher deletes itself once finished.
    auto* watcher = new QFutureWatcher<audio::AudioWaveformLoader::StereoEnvelopes>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        // A future that finished with no result leaves the cue untouched.
        if (watcher->future().resultCount() == 0)
            return;
        audio::AudioWaveformLoader::StereoEnvelopes envelopes = watcher->result();
        applyLoadedWaveform(request, std::move(envelopes.left), std::move(envelopes.right));
    });
    watcher->setFuture(options_.waveforms->envelopes(request.url, kWaveformPointsPerSecond));
}

void CueMetadataLoader::applyLoadedWaveform(const Request& request, std::vector<float> left,
                                            std::vector<float> right)
{
    // Checked again because the cue may have been relinked or removed while the waveform decoded.
    if (!isCurrent(request))
        return;
    model::PlaylistItem item = *host_.item(request.id);
    item.audioEnvelopeLeft = std::move(left);
    host_.writeItem(item);
    item.audioEnvelopeRight = std::move(right);
    host_.writeItem(item);
}

void CueMetadataLoader::reportMediaAccessError(const Request& request, const QString& error)
{
    // The relink action can run long after the error is logged, so it checks the QPointer before
    // reaching the host.
    QPointer<CueMetadataLoader> self(this);
    options_.errors->log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::mediaFileNotFound,
                         QString::fromLatin1(kMediaFileErrorTitle),
                         u"Cannot access media file '"_s + request.name + u"': "_s + error,
                         QString::fromLatin1(kLocateShowFolderAction), [self] {
                             if (self)
                                 self->host_.batchRelinkFromShowFolder();
                         });
}

}  // namespace tv::project
