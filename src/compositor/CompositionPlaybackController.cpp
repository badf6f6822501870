/*
 * Plays one stage composition by keeping, per layer id, the thing that supplies its pictures: a
 * media player, a live input shared by name or device, or a picture made once. prepare() is the
 * hub: it warns, sweeps out the sources of layers that left the timeline under the lock, releases
 * them after the lock, then makes or refreshes each layer's source. start(), previewSeek() and
 * syncToTime() each drive the players' rate, position and audio from the composition clock.
 * latestFrames() copies the maps under the lock, asks live inputs for frames outside it, and
 * resolves track routers last.
 */
#include "compositor/CompositionPlaybackController.h"

#include "audio/MasterAudioEngine.h"
#include "compositor/CaptureInput.h"
#include "compositor/LayerPlaybackRules.h"
#include "compositor/LiveInputFactory.h"
#include "compositor/LowerThirdCard.h"
#include "compositor/NDIInput.h"
#include "compositor/PixelBufferFromImage.h"
#include "compositor/SyphonInput.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "diagnostics/ErrorSeverity.h"
#include "diagnostics/KnownErrorCategory.h"
#include "media/GeneratorPatternRenderer.h"
#include "media/MediaEnginePlayer.h"
#include "media/PixelBuffer.h"
#include "media/StillImageDecoder.h"
#include "media/VideoSample.h"
#include "model/CompositionTimeline.h"
#include "model/CueColor.h"
#include "model/Layer.h"

#include <QCoreApplication>
#include <QImage>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>
#include <vector>

namespace tv::compositor {

namespace {

using model::MediaType;

// Passes when no QCoreApplication exists yet, so the controller can be used before an application
// object is made.
void assertMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT_X(app == nullptr || QThread::currentThread() == app->thread(), "CompositionPlaybackController",
               "main thread only");
}

// Every layer of every track, in track order, without copying them.
template <typename Function>
void forEachLayer(const model::CompositionTimeline& timeline, Function&& function)
{
    // Track order matters: callers that keep "the last match" (latestFrames' routers) rely on it.
    for (const auto& track : timeline.tracks) {
        for (const auto& layer : track.layers)
            function(layer);
    }
}

// Braces are dropped so ids read the same in log lines and user messages.
QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces); }

// An empty name counts as absent, so a live layer with an empty name gets no input at all.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The picture of a still layer: its file, else its cue's thumbnail.
std::shared_ptr<media::PixelBuffer> loadStill(const model::PlaylistItem& source)
{
    // Only local files are decoded; both the optional and the pointer inside it must be set before
    // the decoded picture is used, otherwise the cue's thumbnail is tried.
    if (source.url.isLocalFile()) {
        media::StillImageDecoder::Options options;
        options.pixelFormat = model::SequencePixelFormat::bgra8;
        auto decoded = media::StillImageDecoder::decodeFile(source.url.toLocalFile(), options);
        if (decoded && *decoded)
            return std::move(*decoded);
    }
    if (source.thumbnail)
        return pixelBufferFromImage(*source.thumbnail);
    return nullptr;
}

// NDI connections search the network for up to the runtime's time-out each:
// on threads of their own, so that they hold up no other background work.
// Made on first use and kept for the process (a search may outlive every
// controller).
constexpr int kConnectWorkers = 16;
// The pool is deliberately never deleted, so a connect task still waiting on its time-out has a
// pool to finish in after every controller is gone; the function-local static is made once even
// when first reached from several threads.
QThreadPool& connectWorkers()
{
    static QThreadPool* const pool = [] {
        auto* workers = new QThreadPool;
        workers->setMaxThreadCount(kConnectWorkers);
        return workers;
    }();
    return *pool;
}

// Moves the values of the entries `drop` selects into `out` and erases them.
template <typename Map, typename Out, typename Predicate>
void moveOutIf(Map& map, Out& out, Predicate drop)
{
    // erase returns the next iterator, so the loop advances only in the kept branch.
    for (auto it = map.begin(); it != map.end();) {
        if (drop(it->first)) {
            out.push_back(std::move(it->second));
            it = map.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// Everything here is released on the main thread after lock_ is let go; the timeline slot holds
// the previous active timeline so its last reference drops outside the lock too.
struct CompositionPlaybackController::Released {
    std::vector<std::shared_ptr<media::MediaEnginePlayer>> players;
    std::vector<std::shared_ptr<NDIInput>> ndiInputs;
    std::vector<std::shared_ptr<CaptureInput>> captureInputs;
    std::vector<std::shared_ptr<SyphonInput>> syphonInputs;
    // Held only so that they are freed after the lock, not under it.
    std::vector<std::shared_ptr<media::PixelBuffer>> pictures;
    std::shared_ptr<const model::CompositionTimeline> timeline;
};

// The constructor is private, so make_shared cannot reach it; a shared_ptr owner is required
// because preparePlayerLayer calls weak_from_this().
std::shared_ptr<CompositionPlaybackController> CompositionPlaybackController::create(Options options)
{
    return std::shared_ptr<CompositionPlaybackController>(new CompositionPlaybackController(std::move(options)));
}

// warnings_ is bound to the same ErrorManager that errors() returns, so load warnings and
// connection failures go to one place.
CompositionPlaybackController::CompositionPlaybackController(Options options)
    : options_(std::move(options)),
      liveInputs_(options_.liveInputs ? options_.liveInputs : LiveInputFactory::unavailable()),
      warnings_(options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared())
{
}

// The players' callbacks hold this object weakly, so they need no clearing
// here (this may run on a display-link thread that held the last reference),
// and the players themselves are released on the main thread.
CompositionPlaybackController::~CompositionPlaybackController() = default;

// ---- clock ----

double CompositionPlaybackController::now() const
{
    // A host clock given in the options always wins over steady_clock.
    if (options_.hostClock)
        return options_.hostClock();
    using Seconds = std::chrono::duration<double>;
    return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A driven preview clock takes precedence; otherwise startedAt_ 0 means not running. Example:
// startedAt_ 100.0 and now() 103.5 give 3.5 seconds.
double CompositionPlaybackController::timeLocked() const
{
    if (isManualPreview_)
        return previewTime_;
    if (startedAt_ > 0.0)
        return now() - startedAt_;
    return 0.0;
}

double CompositionPlaybackController::currentTime() const
{
    const std::lock_guard hold(lock_);
    return timeLocked();
}

CompositionPlaybackController::ClockReading CompositionPlaybackController::clockReading() const
{
    const std::lock_guard hold(lock_);
    // Timeline and time are read under one hold, so the render tick never pairs a new timeline
    // with the old clock.
    return {activeTimeline_, timeLocked()};
}

// ---- per-layer rules ----

void CompositionPlaybackController::applyPlayerAudio(media::MediaEnginePlayer& player,
                                                     const model::CompositionTimeline& timeline,
                                                     const model::Layer& layer, double t)
{
    // The matrix is set on every call, including for layers that end up muted.
    player.setAudioMatrix(layer.audioMatrix);
    const double level = layerLevel(layer, t);
    const bool muted = trackAudioMute(timeline, layer.id) || level <= 0.0;
    // The volume goes first: the player applies it whatever the mute says.
    player.setVolume(muted ? 0.0F : static_cast<float>(level));
    player.setMuted(muted);
}

void CompositionPlaybackController::applyCaptureAudio(CaptureInput& input, const model::CompositionTimeline& timeline,
                                                      const model::Layer& layer, double t, bool playing)
{
    // Unlike player layers, capture layers use the raw animated volume and are also silenced
    // outside their in and out points or when not playing, since a live input has no transport to
    // pause.
    const double volume = layer.animatedValue(model::KeyframeProperty::volume, t);
    const bool muted = layer.isAudioMuted || t < layer.timelineIn || t > layer.timelineOut ||
                       trackAudioMute(timeline, layer.id) || volume <= 0.0 || !playing;
    input.setVolume(muted ? 0.0F : static_cast<float>(volume));
    input.setMuted(muted);
}

// ---- services ----

audio::MasterAudioEngine& CompositionPlaybackController::audioEngine() const
{
    return options_.audioEngine ? *options_.audioEngine : audio::MasterAudioEngine::shared();
}

diagnostics::ErrorManager& CompositionPlaybackController::errors() const
{
    return options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared();
}

// ---- sources ----

void CompositionPlaybackController::prepare(const model::CompositionTimeline& timeline,
                                            std::optional<qint64> deviceOutputChannels)
{
    // Order matters: warnings first, then the sweep of departed layers under one lock hold, then
    // release outside it, then making sources, which takes the lock itself in short holds.
    assertMainThread();
    QSet<QUuid> ids;
    std::int64_t decoderLayers = 0;
    forEachLayer(timeline, [&](const model::Layer& layer) {
        ids.insert(layer.id);
        decoderLayers += isDecoderSource(layer.source) ? 1 : 0;
    });
    warnings_.warnDecoderLoad(decoderLayers);
    // An explicit device channel count wins over the engine's current count.
    const qint64 channels = deviceOutputChannels ? *deviceOutputChannels : audioEngine().outputChannelCount();
    warnings_.warnAudioChannelOverflow(timeline, channels);

    QSet<QString> ndiNames;
    QSet<QString> captureDevices;
    QSet<QString> syphonNames;
    forEachLayer(timeline, [&](const model::Layer& layer) {
        const auto& source = layer.source;
        switch (source.mediaType) {
        case MediaType::captureDevice:
            // Capture layers without a device share one input under the default key, matching
            // prepareCaptureLayer.
            captureDevices.insert(source.captureDeviceID.value_or(QString::fromLatin1(kDefaultCaptureDevice)));
            break;
        case MediaType::ndiInput:
            if (source.liveSourceName)
                ndiNames.insert(*source.liveSourceName);
            break;
        case MediaType::syphonInput:
            if (source.syphonServerName)
                syphonNames.insert(*source.syphonServerName);
            break;
        default:
            break;
        }
    });

    Released released;
    // The copy is allocated before the lock; after the swap below, released.timeline carries the
    // old active timeline out instead.
    released.timeline = std::make_shared<const model::CompositionTimeline>(timeline);
    {
        const std::lock_guard hold(lock_);
        // A layer is gone when its id is absent from the new timeline; a layer that stayed keeps
        // its player, picture and input.
        const auto gone = [&](const QUuid& id) { return !ids.contains(id); };
        moveOutIf(players_, released.players, gone);
        // A layer's input stays in its shared map until that is swept below.
        std::erase_if(ndiInputs_, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(captureInputs_, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(syphonInputs_, [&](const auto& entry) { return gone(entry.first); });
        moveOutIf(frames_, released.pictures, gone);
        moveOutIf(staticFrames_, released.pictures, gone);

        // Shared inputs are kept by name while any layer of the new timeline still names them,
        // whichever layer that is.
        moveOutIf(sharedNDIInputs_, released.ndiInputs, [&](const QString& name) { return !ndiNames.contains(name); });
        moveOutIf(sharedCaptureInputs_, released.captureInputs,
                  [&](const QString& device) { return !captureDevices.contains(device); });
        moveOutIf(sharedSyphonInputs_, released.syphonInputs,
                  [&](const QString& name) { return !syphonNames.contains(name); });
        std::swap(activeTimeline_, released.timeline);
    }
    // Runs without the lock, so silencing players and disconnecting inputs never stalls the render
    // tick.
    release(std::move(released));

    // Creates sources for new layers and refreshes audio on existing players; live inputs and
    // pictures already present are reused as they are.
    forEachLayer(timeline, [&](const model::Layer& layer) {
        switch (layer.source.mediaType) {
        case MediaType::ndiInput:
            prepareNDILayer(layer);
            return;
        case MediaType::captureDevice:
            prepareCaptureLayer(timeline, layer);
            return;
        case MediaType::syphonInput:
            prepareSyphonLayer(layer);
            return;
        case MediaType::lowerThird:
        case MediaType::generator:
            preparePictureLayer(layer);
            return;
        default:
            break;
        }
        // Stills and track routers get a picture made once; every other media type gets a player.
        if (isStillImageSource(layer.source) || layer.source.mediaType == MediaType::trackRouter)
            preparePictureLayer(layer);
        else
            preparePlayerLayer(timeline, layer);
    });
}

void CompositionPlaybackController::release(Released released)
{
    // release() is only ever handed entries already removed from the maps.
    for (const auto& player : released.players) {
        // Cleared first, so that a frame the player hands out now finds no
        // way back into frames_ (frameRendered also checks the player).
        player->setOnFrameRendered({});
        player->setRate(0.0F);
    }
    for (const auto& input : released.ndiInputs)
        input->disconnect(false);
    for (const auto& input : released.captureInputs)
        input->stopCapture(false);
    for (const auto& input : released.syphonInputs)
        input->disconnect();
}

// The lookup and the registration are separate lock holds so the factory call between them runs
// outside the lock; since callers are main-thread only, no other prepare can register the same
// name in between.
void CompositionPlaybackController::prepareNDILayer(const model::Layer& layer)
{
    const auto name = nonEmpty(layer.source.liveSourceName);
    if (!name)
        return;
    std::shared_ptr<NDIInput> input;
    {
        const std::lock_guard hold(lock_);
        if (const auto it = sharedNDIInputs_.find(*name); it != sharedNDIInputs_.end())
            input = it->second;
    }
    const bool isNew = !input;
    if (isNew)
        input = liveInputs_->makeNDIInput();
    {
        const std::lock_guard hold(lock_);
        // Writing an existing input back under its own name is harmless and keeps the code path
        // the same for new and reused inputs.
        sharedNDIInputs_[*name] = input;
        ndiInputs_[layer.id] = input;
    }
    // The search waits for its time-out when the source is absent: on a
    // worker, never on the main thread nor under the lock the render tick
    // takes. Until it connects the layer shows nothing, as it does when the
    // source is absent; a release meanwhile makes the connection stale (the
    // input's generation), so it installs nothing.
    if (isNew)
        connectWorkers().start([input, name = *name] { (void)input->connect(name, QString::fromLatin1(kNDIReceiverName)); });
}

void CompositionPlaybackController::prepareCaptureLayer(const model::CompositionTimeline& timeline,
                                                        const model::Layer& layer)
{
    const auto& deviceID = layer.source.captureDeviceID;
    // The device key falls back to the default name, but startCapture below is given the optional
    // id itself.
    const QString device = deviceID.value_or(QString::fromLatin1(kDefaultCaptureDevice));
    std::shared_ptr<CaptureInput> input;
    {
        const std::lock_guard hold(lock_);
        if (const auto it = sharedCaptureInputs_.find(device); it != sharedCaptureInputs_.end())
            input = it->second;
    }
    const bool isNew = !input;
    if (isNew)
        input = liveInputs_->makeCaptureInput();
    // A device that failed stays registered: later prepares neither
    // retry nor report it while any layer names it.
    {
        const std::lock_guard hold(lock_);
        sharedCaptureInputs_[device] = input;
        captureInputs_[layer.id] = input;
    }
    // A failure is reported only when the input was just made; a reused input is not started
    // again.
    if (isNew && !input->startCapture(deviceID)) {
        reportConnectionFailure(
            QStringLiteral("Failed to connect video capture device %1 for layer %2").arg(device, uuidText(layer.id)),
            QStringLiteral("Failed to connect capture device for layer '%1'.").arg(uuidText(layer.id)), true);
    }
    // Capture sound is applied as playing at the current composition time; previewSeek later
    // silences it when not playing.
    applyCaptureAudio(*input, timeline, layer, currentTime(), true);
}

void CompositionPlaybackController::prepareSyphonLayer(const model::Layer& layer)
{
    const auto name = nonEmpty(layer.source.syphonServerName);
    if (!name)
        return;
    std::shared_ptr<SyphonInput> input;
    {
        const std::lock_guard hold(lock_);
        if (const auto it = sharedSyphonInputs_.find(*name); it != sharedSyphonInputs_.end())
            input = it->second;
    }
    const bool isNew = !input;
    if (isNew)
        input = liveInputs_->makeSyphonInput();
    {
        const std::lock_guard hold(lock_);
        sharedSyphonInputs_[*name] = input;
        syphonInputs_[layer.id] = input;
    }
    // Frame-sharing servers connect synchronously on the main thread, outside the lock.
    if (isNew && !input->connect(*name, std::nullopt)) {
        reportConnectionFailure(
            QStringLiteral("Failed to connect frame-sharing server '%1' for layer %2").arg(*name, uuidText(layer.id)),
            QStringLiteral("Failed to connect frame-sharing server '%1' for layer '%2'.")
                .arg(*name, uuidText(layer.id)),
            false);
    }
}

// `capture` picks the error category: capture devices when true, frame-sharing servers otherwise.
void CompositionPlaybackController::reportConnectionFailure(const QString& logLine, const QString& message,
                                                            bool capture) const
{
    qCCritical(diagnostics::AppLogger::playback(), "%s", qUtf8Printable(logLine));
    errors().report(message, diagnostics::ErrorSeverity::warning,
                    capture ? diagnostics::KnownErrorCategory::captureDeviceError
                            : diagnostics::KnownErrorCategory::syphonError);
}

// A layer's picture is made once per layer id; later prepares keep the stored picture while the
// layer stays, even if its title, colour or pattern changed.
void CompositionPlaybackController::preparePictureLayer(const model::Layer& layer)
{
    if (hasStaticFrame(layer.id))
        return;
    const auto& source = layer.source;
    std::shared_ptr<media::PixelBuffer> picture;
    if (source.mediaType == MediaType::lowerThird) {
        std::optional<model::RgbaColor> accent;
        // CueColor::none means no accent, so the card gets none.
        if (layer.color != model::CueColor::none)
            accent = model::color(layer.color);
        picture = makeLowerThirdCard(layer.title, layer.subtitle, accent);
    } else if (source.mediaType == MediaType::generator) {
        picture = media::GeneratorPatternRenderer::renderPixelBuffer(
            source.generatorType.value_or(model::GeneratorPatternType::colorBarsSMPTE), source.generatorColorHex,
            kPatternWidth, kPatternHeight, false, 0.0);
    } else if (isStillImageSource(source)) {
        picture = loadStill(source);
    } else {
        // Only track routers reach this branch; their fallback pattern shows until latestFrames
        // finds a layer on air on the routed track.
        picture = media::GeneratorPatternRenderer::renderPixelBuffer(
            source.routerFallbackPattern.value_or(model::GeneratorPatternType::colorBarsSMPTE), std::nullopt,
            kPatternWidth, kPatternHeight, false, 0.0);
    }
    // A null picture is not stored, so the next prepare tries again.
    if (picture)
        storeStaticFrame(layer.id, std::move(picture));
}

void CompositionPlaybackController::preparePlayerLayer(const model::CompositionTimeline& timeline,
                                                       const model::Layer& layer)
{
    const auto& source = layer.source;
    // The thumbnail becomes a poster in staticFrames_, shown until the player's first frame
    // replaces it in latestFrames.
    if (!hasStaticFrame(layer.id) && source.thumbnail) {
        if (auto poster = pixelBufferFromImage(*source.thumbnail))
            storeStaticFrame(layer.id, std::move(poster));
    }
    // In and out points play no part here: the transport pauses players out
    // of range.
    const double t = currentTime();
    // Reading players_ without the lock is allowed here because writes happen only on this thread.
    // An existing player only gets its audio refreshed; a changed source under the same layer id
    // is not reloaded.
    if (const auto it = players_.find(layer.id); it != players_.end()) {
        applyPlayerAudio(*it->second, timeline, layer, t);
        return;
    }

    // When no player can be made the layer keeps only its poster, and the next prepare tries
    // again.
    auto player = options_.makePlayer ? options_.makePlayer() : media::MediaEnginePlayer::create();
    if (!player)
        return;
    applyPlayerAudio(*player, timeline, layer, t);
    // The callback holds the controller weakly so a player never keeps it alive; `identity` is
    // only compared in frameRendered, never dereferenced.
    std::weak_ptr<CompositionPlaybackController> weakSelf = weak_from_this();
    const media::MediaEnginePlayer* identity = player.get();
    player->setOnFrameRendered([weakSelf, id = layer.id, identity](const media::VideoSample& sample) {
        if (const auto self = weakSelf.lock())
            self->frameRendered(id, identity, sample);
    });
    {
        const std::lock_guard hold(lock_);
        players_[layer.id] = player;
    }
    // Loaded once it is in place, so that a first frame shown by the load
    // itself already reaches frames_. It stays paused until the transport
    // sets its rate.
    player->prepare(source.url, source.imageSequenceDescriptor, layerMediaTime(source.inPoint));
}

bool CompositionPlaybackController::hasStaticFrame(const QUuid& layerID) const
{
    const std::lock_guard hold(lock_);
    return staticFrames_.contains(layerID);
}

void CompositionPlaybackController::storeStaticFrame(const QUuid& layerID, std::shared_ptr<media::PixelBuffer> picture)
{
    const std::lock_guard hold(lock_);
    staticFrames_[layerID] = std::move(picture);
}

void CompositionPlaybackController::frameRendered(const QUuid& layerID, const media::MediaEnginePlayer* source,
                                                  const media::VideoSample& sample)
{
    // Samples without a buffer are dropped so a stored frame is never replaced by nothing.
    if (!sample.buffer)
        return;
    const std::lock_guard hold(lock_);
    // A player already dropped may still be handing out a frame it took
    // before its callback was cleared.
    const auto it = players_.find(layerID);
    // The identity check rejects a frame from a player replaced or dropped under the same layer
    // id.
    if (it == players_.end() || it->second.get() != source)
        return;
    frames_[layerID] = sample.buffer;
}

CompositionPlaybackController::FrameMap CompositionPlaybackController::latestFrames() const
{
    // Precedence, lowest first: picture made once, then the player's newest frame, then a live
    // input's frame.
    FrameMap result;
    std::map<QUuid, std::shared_ptr<NDIInput>> ndi;
    std::map<QUuid, std::shared_ptr<CaptureInput>> capture;
    std::map<QUuid, std::shared_ptr<SyphonInput>> syphon;
    {
        const std::lock_guard hold(lock_);
        result = staticFrames_;
        for (const auto& [id, frame] : frames_)
            result[id] = frame;  // a player's frame replaces its poster
        ndi = ndiInputs_;
        capture = captureInputs_;
        syphon = syphonInputs_;
    }
    // Each input's own lock, taken with the controller's released.
    for (const auto& [id, input] : ndi) {
        if (auto frame = input->latestFrame())
            result[id] = std::move(frame);
    }
    for (const auto& [id, input] : capture) {
        if (auto frame = input->latestFrame())
            result[id] = std::move(frame);
    }
    for (const auto& [id, input] : syphon) {
        if (auto frame = input->copyLatestFrame())
            result[id] = std::move(frame);
    }

    // A second lock hold; the maps copied above may therefore belong to a slightly earlier prepare
    // than this timeline.
    const ClockReading reading = clockReading();
    if (!reading.timeline)
        return result;
    const auto& timeline = *reading.timeline;
    const double t = reading.time;
    // A composition with no positive duration treats every layer as in range, so the last
    // non-router layer of the track is chosen.
    const bool everyLayerLoops = timeline.duration() <= 0.0;
    forEachLayer(timeline, [&](const model::Layer& router) {
        if (router.source.mediaType != MediaType::trackRouter || !router.source.routerTrackID)
            return;
        const auto track = std::find_if(timeline.tracks.begin(), timeline.tracks.end(),
                                        [&](const auto& tr) { return tr.id == *router.source.routerTrackID; });
        if (track == timeline.tracks.end())
            return;
        const model::Layer* chosen = nullptr;
        for (const auto& candidate : track->layers) {
            if (candidate.source.mediaType == MediaType::trackRouter)
                continue;
            // Later layers win. Example: layers A (0–10 s) then B (5–15 s) at t = 7 both match and
            // B is chosen.
            if (everyLayerLoops || isLayerInRange(candidate, t))
                chosen = &candidate;
        }
        if (!chosen)
            return;
        // Routers on the routed track are skipped, so routers never chain; when the chosen layer
        // has no picture the router keeps its fallback pattern.
        if (const auto picture = result.find(chosen->id); picture != result.end())
            result[router.id] = picture->second;
    });
    return result;
}

// ---- transport ----

void CompositionPlaybackController::start(const model::CompositionTimeline& timeline)
{
    // The active id must be read before prepare(), which swaps the new timeline in; read
    // afterwards it would always match.
    assertMainThread();
    std::optional<QUuid> activeID;
    {
        const std::lock_guard hold(lock_);
        if (activeTimeline_)
            activeID = activeTimeline_->id;
    }
    prepare(timeline);
    // An empty optional never equals an id, so the first start after stopAll always restarts the
    // clock from 0.
    if (activeID != timeline.id) {
        const std::lock_guard hold(lock_);
        isManualPreview_ = false;
        startedAt_ = now();
    }
    // Players are not positioned: a new one stands at its in-point, an
    // existing one where it was.
    forEachLayer(timeline, [&](const model::Layer& layer) {
        const auto it = players_.find(layer.id);
        if (it == players_.end())
            return;
        // Audio and run state are judged at time 0 even when the same timeline is restarted and
        // the clock keeps running.
        applyPlayerAudio(*it->second, timeline, layer, 0.0);
        it->second->setRate(isLayerInRange(layer, 0.0) ? 1.0F : 0.0F);
    });
}

// Per-layer live maps are swapped out only to drop their references; their inputs reach release()
// through the shared maps. Frames and pictures are freed when the locals go out of scope at the
// end.
void CompositionPlaybackController::stopAll()
{
    assertMainThread();
    Released released;
    std::map<QUuid, std::shared_ptr<media::MediaEnginePlayer>> players;
    std::map<QUuid, std::shared_ptr<NDIInput>> ndiInputs;
    std::map<QUuid, std::shared_ptr<CaptureInput>> captureInputs;
    std::map<QUuid, std::shared_ptr<SyphonInput>> syphonInputs;
    std::map<QString, std::shared_ptr<NDIInput>> sharedNDIInputs;
    std::map<QString, std::shared_ptr<CaptureInput>> sharedCaptureInputs;
    std::map<QString, std::shared_ptr<SyphonInput>> sharedSyphonInputs;
    FrameMap frames;
    FrameMap staticFrames;
    {
        // Everything is swapped out and freed after the lock.
        const std::lock_guard hold(lock_);
        players.swap(players_);
        ndiInputs.swap(ndiInputs_);
        captureInputs.swap(captureInputs_);
        syphonInputs.swap(syphonInputs_);
        sharedNDIInputs.swap(sharedNDIInputs_);
        sharedCaptureInputs.swap(sharedCaptureInputs_);
        sharedSyphonInputs.swap(sharedSyphonInputs_);
        frames.swap(frames_);
        staticFrames.swap(staticFrames_);
        released.timeline.swap(activeTimeline_);
        isManualPreview_ = false;
        previewTime_ = 0.0;
        startedAt_ = 0.0;
    }
    for (auto& [id, player] : players)
        released.players.push_back(std::move(player));
    for (auto& [name, input] : sharedNDIInputs)
        released.ndiInputs.push_back(std::move(input));
    for (auto& [device, input] : sharedCaptureInputs)
        released.captureInputs.push_back(std::move(input));
    for (auto& [name, input] : sharedSyphonInputs)
        released.syphonInputs.push_back(std::move(input));
    release(std::move(released));
}

// prepare() already installed one copy of the timeline; this installs another and turns on the
// driven clock.
void CompositionPlaybackController::previewSeek(const model::CompositionTimeline& timeline, bool playing, double t)
{
    assertMainThread();
    prepare(timeline);
    auto active = std::make_shared<const model::CompositionTimeline>(timeline);
    {
        const std::lock_guard hold(lock_);
        std::swap(activeTimeline_, active);  // the old one is freed after the lock
        isManualPreview_ = true;
        previewTime_ = t;
        // Setting startedAt_ too keeps the free reading equal to t at this moment. Example: now()
        // 500 and t 12 give 488.
        startedAt_ = now() - t;
    }
    forEachLayer(timeline, [&](const model::Layer& layer) {
        if (const auto it = players_.find(layer.id); it != players_.end()) {
            auto& player = *it->second;
            applyPlayerAudio(player, timeline, layer, t);
            // Each player is repositioned here, unlike in start().
            player.seek(layerMediaPosition(layer, t));
            player.setRate(playing && isLayerInRange(layer, t) ? 1.0F : 0.0F);
            return;
        }
        // Capture inputs are looked up by layer id only when the layer has no player; main-thread
        // reads without the lock match "lock_ for writes".
        if (const auto it = captureInputs_.find(layer.id); it != captureInputs_.end())
            applyCaptureAudio(*it->second, timeline, layer, t, playing);
    });
}

// Only previewTime_ and startedAt_ move; the clock mode is left as it is, and both readings agree
// on t.
void CompositionPlaybackController::syncToTime(const model::CompositionTimeline& timeline, double t)
{
    assertMainThread();
    {
        const std::lock_guard hold(lock_);
        previewTime_ = t;
        startedAt_ = now() - t;
    }
    // Runs on every program tick: a composition of stills and generators
    // has no players to keep in step, and its clips are not walked.
    if (players_.empty())
        return;
    forEachLayer(timeline, [&](const model::Layer& layer) {
        const auto it = players_.find(layer.id);
        if (it == players_.end())
            return;
        auto& player = *it->second;
        const double level = layerLevel(layer, t);
        player.setAudioMatrix(layer.audioMatrix);
        if (trackAudioMute(timeline, layer.id) || level <= 0.0) {
            // Calls reach the player only when its state differs, because this runs on every tick.
            if (!player.isMuted() || player.volume() > 0.0F) {
                player.setVolume(0.0F);
                player.setMuted(true);
            }
        } else if (player.isMuted() || std::abs(static_cast<double>(player.volume()) - level) > kVolumeTolerance) {
            player.setVolume(static_cast<float>(level));
            player.setMuted(false);
        }
        if (isLayerInRange(layer, t)) {
            // A running player keeps its own clock.
            if (player.rate() == 0.0F) {
                player.seek(layerMediaPosition(layer, t));
                player.setRate(1.0F);
            }
        } else if (player.rate() > 0.0F) {
            player.setRate(0.0F);
        }
    });
}

void CompositionPlaybackController::pauseAll()
{
    assertMainThread();
    // Only rates change: the clock, frames and inputs stay, and live inputs keep delivering.
    for (const auto& [id, player] : players_)
        player->setRate(0.0F);
}

}  // namespace tv::compositor
