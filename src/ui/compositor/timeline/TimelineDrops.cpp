/*
 * Turns what is dragged onto the compositor timeline into model edits. parseDroppedText sorts
 * dropped text by its prefix into a live source, a generator, a track router, or a cue id or local
 * file, and fills a DroppedText with what that kind needs. applyDroppedText then runs the matching
 * model command. On the track area, dropTargetAt fixes the track and snapped time from the
 * pointer, dropPayload reads the file or text, and applyDropLater adds the result on a later turn
 * of the event loop, guarded against the model going away. dropTargetAt dereferences
 * DropContext::model, so it must be set; applyDroppedText returns quietly without it.
 */
#include "ui/compositor/timeline/TimelineDrops.h"

#include "compositor/StageCompositorViewModel.h"
#include "diagnostics/ErrorManager.h"
#include "media/GeneratorPatternRenderer.h"
#include "model/CompositionTimeline.h"
#include "model/GeneratorPatternType.h"
#include "ui/common/DocumentDrop.h"
#include "ui/compositor/browser/MediaBrowserPayloads.h"
#include "ui/compositor/timeline/TimelineLayout.h"

#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using model::MediaType;

constexpr double kDroppedLiveSourceLength = 3600.0;  // seconds a live source plays
// Seconds a dropped test pattern lasts; pattern() sets both the duration and the out point to it.
constexpr double kDroppedPatternLength = 10.0;
// Size in pixels of the thumbnail pattern() renders for the new item.
constexpr int kDropPatternThumbWidth = 88;
constexpr int kDropPatternThumbHeight = 50;

// A DroppedText with only its kind set; every other field keeps its default, so each caller fills
// just what its kind uses.
DroppedText droppedOf(DroppedText::Kind kind)
{
    DroppedText dropped;
    dropped.kind = kind;
    return dropped;
}

// Parses strictly; text that fails becomes a local-file URL to /dev/null, so a PlaylistItem is
// never built from an invalid URL.
QUrl urlOrNull(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl::fromLocalFile(u"/dev/null"_s);
}

// Builds what every live source shares: it loops, and both duration and out point are
// kDroppedLiveSourceLength, so the clip spans that whole length.
model::PlaylistItem liveItem(const QString& urlText, const QString& name, MediaType type)
{
    model::PlaylistItem item(urlOrNull(urlText), name, type);
    item.duration = kDroppedLiveSourceLength;
    item.outPoint = kDroppedLiveSourceLength;
    item.isLooping = true;
    return item;
}

DroppedText captureDevice(const QString& text)
{
    // Fields carry ":" and "%" escaped (an id like "PCI:0000:03:00.0 ..."); a
    // text without "%" reads as it always did.
    const QStringList parts = text.split(u':');
    // With no third field the id stays absent, the URL ends in "default", and captureDeviceID
    // keeps that absence.
    const std::optional<QString> deviceID =
        parts.size() >= 3 ? std::optional(decodePayloadField(parts[2])) : std::nullopt;
    const QString name = parts.size() >= 4 ? decodePayloadField(parts[3]) : u"Camera"_s;
    DroppedText result = droppedOf(DroppedText::Kind::liveSource);
    result.item = liveItem(u"capture://"_s + deviceID.value_or(u"default"_s), name, MediaType::captureDevice);
    result.item.captureDeviceID = deviceID;
    result.actionName = u"Add Capture Device Layer"_s;
    return result;
}

// Reads "capture:syphon:<server>:<app>". Example: server "Out" and app "Mixer" name the layer
// "Mixer - Out"; with no app it is just "Out". The URL and syphonServerName use the server alone.
DroppedText pipeWireSource(const QString& text)
{
    // Documents store these sources under their historical "syphon" names.
    const QStringList parts = text.split(u':');
    const QString server = parts.size() >= 3 ? decodePayloadField(parts[2]) : u"Syphon"_s;
    const QString app = parts.size() >= 4 ? decodePayloadField(parts[3]) : QString();
    const QString name = !app.isEmpty() ? app + u" - "_s + server : server;
    DroppedText result = droppedOf(DroppedText::Kind::liveSource);
    result.item = liveItem(u"syphon://"_s + server, name, MediaType::syphonInput);
    result.item.syphonServerName = server;
    result.actionName = u"Add PipeWire Layer"_s;
    return result;
}

// sourceName is the whole text after "capture:ndi:", so it may itself contain ':'; it becomes the
// URL tail, the display name and liveSourceName.
DroppedText ndiSource(const QString& sourceName)
{
    DroppedText result = droppedOf(DroppedText::Kind::liveSource);
    result.item = liveItem(u"ndi://"_s + sourceName, sourceName, MediaType::ndiInput);
    result.item.liveSourceName = sourceName;
    result.actionName = u"Add NDI Layer"_s;
    return result;
}

// An unknown pattern name returns a default DroppedText, whose kind is ignored, so the drop adds
// nothing.
DroppedText pattern(const QString& rawValue)
{
    const std::optional<model::GeneratorPatternType> type =
        model::fromString(rawValue, static_cast<model::GeneratorPatternType*>(nullptr));
    if (!type)
        return {};
    DroppedText result = droppedOf(DroppedText::Kind::generator);
    result.item = model::PlaylistItem(urlOrNull(u"generator://"_s + rawValue), model::displayName(*type),
                                      MediaType::generator);
    result.item.generatorType = type;
    result.item.generatorColorHex = std::nullopt;
    result.item.duration = kDroppedPatternLength;
    result.item.outPoint = kDroppedPatternLength;
    // The thumbnail is rendered now, with no colour override, and held as a shared read-only
    // image.
    result.item.thumbnail = std::make_shared<const QImage>(media::GeneratorPatternRenderer::thumbnail(
        *type, std::nullopt, kDropPatternThumbWidth, kDropPatternThumbHeight));
    result.actionName = u"Add Generator Layer"_s;
    return result;
}

// Only a strictly valid file: URL counts; remote URLs and bare paths without a scheme give none.
std::optional<QUrl> fileURL(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.isLocalFile())
        return url;
    return std::nullopt;
}

// Falls back to the shared manager when the context names none.
diagnostics::ErrorManager& errorsOf(const DropContext& context)
{
    return context.errors ? *context.errors : diagnostics::ErrorManager::shared();
}

// The addition runs inside performEdit, so it is one undo step named by actionName. Generators go
// through addLayerFromBrowser, live sources through addLiveSourceLayer; rendered frames are
// refreshed only when a layer id came back.
void addLiveSource(const DropContext& context, const DroppedText& dropped, const DropTarget& target, bool pattern)
{
    compositor::StageCompositorViewModel& model = *context.model;
    std::optional<QUuid> id;
    model.performEdit(dropped.actionName, std::nullopt, [&] {
        id = pattern ? model.addLayerFromBrowser(dropped.item, target.trackID, target.newTrack, target.time)
                     : model.addLiveSourceLayer(dropped.item, target.trackID, target.newTrack, target.time);
    });
    if (id)
        model.refreshRenderedFrameImages();
}

// False when the text names no cue of the list.
bool addCue(const DropContext& context, const QUuid& cueID, const DropTarget& target)
{
    // A context without cueByID finds no cue, so every cue id falls through to the file path.
    const std::optional<model::PlaylistItem> cue = context.cueByID ? context.cueByID(cueID) : std::nullopt;
    if (!cue)
        return false;
    compositor::StageCompositorViewModel& model = *context.model;
    if (model.editingItemID() == cue->id) {
        // A copy of the edited cue inside itself would be stale at once, and
        // each repeat would double the document.
        errorsOf(context).report(
            u"\u201C%1\u201D is the composition being edited; it cannot be placed on its own timeline."_s.arg(
                cue->name),
            diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general);
        // True although nothing was added: the cue was found, so applyDroppedText must not also
        // try the text as a file.
        return true;
    }
    std::optional<QUuid> layerID;
    model.performEdit(u"Add Layer"_s, std::nullopt,
                      [&] { layerID = model.placeNewLayer(target.newTrack, target.trackID, *cue, target.time); });
    // A cue whose envelopes were never read gets them now, so the clip
    // shows its waveform like one added from a file.
    const model::Layer* layer = layerID ? model.findLayer(*layerID) : nullptr;
    if (layer && layer->hasAudio() && cue->audioEnvelopeLeft.empty())
        model.loadWaveformEnvelopes(*layerID, cue->url);
    return true;
}

}  // namespace

// Prefixes are tested before the UUID and file readings, so text starting with "capture:" or
// "generator:" is never taken as a cue or file.
DroppedText parseDroppedText(const QString& text)
{
    if (text.startsWith(u"capture:camera:"_s))
        return captureDevice(text);
    if (text.startsWith(u"capture:syphon:"_s))
        return pipeWireSource(text);
    // mid(12) skips the twelve characters of "capture:ndi:".
    if (text.startsWith(u"capture:ndi:"_s))
        return ndiSource(text.mid(12));
    // mid(15) skips "capture:router:"; a malformed id still yields a router, only with no routed
    // track, as the dummy has.
    if (text.startsWith(u"capture:router:"_s)) {
        DroppedText result = droppedOf(DroppedText::Kind::trackRouter);
        const QUuid routed(text.mid(15));
        if (!routed.isNull())
            result.routedTrackID = routed;
        result.routerName = u"Track Router"_s;
        return result;
    }
    if (text == u"capture:dummy"_s) {
        DroppedText result = droppedOf(DroppedText::Kind::trackRouter);
        result.routerName = u"Dummy Layer"_s;
        return result;
    }
    // mid(10) skips "generator:".
    if (text.startsWith(u"generator:"_s))
        return pattern(text.mid(10));
    DroppedText result = droppedOf(DroppedText::Kind::cueOrFile);
    // Both readings are kept; when neither holds, the default DroppedText, kind ignored, comes
    // back.
    const QUuid id(text);
    if (!id.isNull())
        result.cueID = id;
    result.fileURL = fileURL(text);
    if (!result.cueID && !result.fileURL)
        return {};
    return result;
}

void applyDroppedText(const DropContext& context, const QString& text, const DropTarget& target)
{
    // Without a model nothing can be added, so the text is not even parsed.
    if (!context.model)
        return;
    const DroppedText dropped = parseDroppedText(text);
    switch (dropped.kind) {
    case DroppedText::Kind::ignored:
        return;
    case DroppedText::Kind::liveSource:
    case DroppedText::Kind::generator:
        addLiveSource(context, dropped, target, dropped.kind == DroppedText::Kind::generator);
        return;
    // Routers and the dummy layer both become track router layers, the dummy with no routed track;
    // colour bars are passed as their pattern.
    case DroppedText::Kind::trackRouter:
        (void)context.model->addTrackRouterLayer(dropped.routedTrackID, dropped.routerName,
                                                 model::GeneratorPatternType::colorBarsSMPTE, target.trackID,
                                                 target.newTrack, target.time);
        return;
    // A found cue wins; a cue id with no matching cue falls back to the file URL, when the text
    // also parsed as one.
    case DroppedText::Kind::cueOrFile:
        if (dropped.cueID && addCue(context, *dropped.cueID, target))
            return;
        if (dropped.fileURL)
            (void)context.model->addLayer(*dropped.fileURL, target.trackID, target.newTrack, target.time);
        return;
    }
}

// Order sets priority: the first URL, then plain text, then the cue-id format read as Latin-1. An
// empty URL list falls through to the text.
std::optional<DropPayload> dropPayload(const QMimeData& data)
{
    if (data.hasUrls()) {
        const QList<QUrl> urls = data.urls();
        if (!urls.isEmpty())
            return DropPayload{urls.first(), QString()};
    }
    if (data.hasText())
        return DropPayload{std::nullopt, data.text()};
    if (data.hasFormat(QString::fromLatin1(kCueIDMimeType)))
        return DropPayload{std::nullopt, QString::fromLatin1(data.data(QString::fromLatin1(kCueIDMimeType)))};
    return std::nullopt;
}

bool acceptsDrop(const QMimeData& data)
{
    // Projects and compositions are the main window's to open.
    if (carriesDocument(data))
        return false;
    // Any URL, text or cue id is taken here; what it names is judged only at the drop.
    return data.hasUrls() || data.hasText() || data.hasFormat(QString::fromLatin1(kCueIDMimeType));
}

void applyDropLater(const DropContext& context, DropPayload payload, const DropTarget& target)
{
    // The timer is tied to the model and the lambda checks a QPointer, so a model destroyed before
    // the next turn makes the queued call do nothing.
    QPointer<compositor::StageCompositorViewModel> model(context.model);
    QTimer::singleShot(0, context.model, [context, model, payload = std::move(payload), target] {
        if (!model)
            return;
        // A dropped URL that is not a local file adds nothing and never falls back to the text.
        if (payload.file) {
            if (payload.file->isLocalFile())
                (void)model->addLayer(*payload.file, target.trackID, target.newTrack, target.time);
            return;
        }
        applyDroppedText(context, payload.text, target);
    });
}

// ---- the track area ----

std::optional<DropTarget> dropTargetAt(const DropContext& context, const TimelineLayout& layout, QPointF at)
{
    // context.model is dereferenced without a check, so callers must set it.
    const compositor::StageCompositorViewModel& model = *context.model;
    if (bottomZoneRect(layout).contains(at)) {
        // Bottom zone: time comes from the viewport x past the header column, clamped at zero.
        // Example: 300 points past kHeaderColumnWidth at 100 pixels per second gives 3 s before
        // snapping.
        const double time = std::max((at.x() - kHeaderColumnWidth) / layout.pixelsPerSecond, 0.0);
        return DropTarget{.trackID = std::nullopt, .newTrack = true, .time = model.snapTime(std::nullopt, time, kDropSnapPoints)};
    }
    // Left of the lanes is the header column; no drop lands there.
    if (at.x() < kLanesLeft)
        return std::nullopt;
    const QPointF c = contentPoint(layout, at);
    const std::optional<qsizetype> row = rowAt(layout, c.y());
    if (!row)
        return std::nullopt;
    const model::CompositionTrack& track = model.timeline().tracks[static_cast<size_t>(*row)];
    // Locked tracks refuse drops.
    if (track.isLocked)
        return std::nullopt;
    double time = c.x() / layout.pixelsPerSecond;
    // Written as !(time > 0) so negative times and NaN both become 0.
    if (!(time > 0))
        time = 0;
    return DropTarget{.trackID = track.id, .newTrack = false,
                      .time = model.snapTime(std::nullopt, time, kDropSnapPoints)};
}

DragOver dragOverTimeline(const DropContext& context, const TimelineLayout& layout, QPointF at, const QMimeData& data)
{
    // acceptsDrop is checked first, so document drags light nothing.
    const std::optional<DropTarget> target = acceptsDrop(data) ? dropTargetAt(context, layout, at) : std::nullopt;
    if (!target)
        return {};
    // The row is found again from the same point, so the highlighted lane is the one dropTargetAt
    // chose.
    return {.accepted = true,
            .highlight = {.row = target->newTrack ? std::nullopt : rowAt(layout, contentPoint(layout, at).y()),
                          .bottom = target->newTrack}};
}

bool dropOnTimeline(const DropContext& context, const TimelineLayout& layout, QPointF at, const QMimeData& data)
{
    // Target and payload are both fixed now; only the model edit waits for the next turn.
    const std::optional<DropTarget> target = dropTargetAt(context, layout, at);
    std::optional<DropPayload> payload = dropPayload(data);
    if (!target || !payload)
        return false;
    applyDropLater(context, std::move(*payload), *target);
    return true;
}

}  // namespace tv::ui::timeline
