// Canvas size and layer sizing: the routing's canvas settings, the native
// picture size of every kind of source (files measured off the main
// thread into a cache), and a layer at its native resolution or filling
// the canvas (the other sizes are with the arrangement).

#include "compositor/LayerMediaProbe.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

namespace tv::compositor {

using namespace Qt::Literals::StringLiterals;

// ---- background work ----

QThreadPool& StageCompositorViewModel::workers() const
{
    return options_.workers ? *options_.workers : *ownWorkers_;
}

LayerMediaProbe& StageCompositorViewModel::mediaProbe() const
{
    return options_.mediaProbe ? *options_.mediaProbe : LayerMediaProbe::standard();
}

void StageCompositorViewModel::runInBackground(std::function<MainThreadResult()> work)
{
    QPointer<StageCompositorViewModel> self(this);
    workers().start([self, work = std::move(work)] {
        MainThreadResult apply = work();
        QCoreApplication* application = QCoreApplication::instance();
        if (!apply || !application)
            return;
        // The application object lives on the main thread for the whole
        // run; the model may be gone by the time this arrives.
        QMetaObject::invokeMethod(
            application,
            [self, apply = std::move(apply)] {
                if (self)
                    apply(*self);
            },
            Qt::QueuedConnection);
    });
}

quint64 StageCompositorViewModel::nextLayerGeneration(const QUuid& layerID)
{
    const quint64 generation = ++nextGeneration_;
    layerGenerations_.insert(layerID, generation);
    return generation;
}

// ---- canvas settings ----

void StageCompositorViewModel::setCanvasResolutionPreset(model::CanvasResolutionPreset preset)
{
    platform::requireMainThread("setCanvasResolutionPreset");
    auto& host = *options_.host;
    host.setCanvasResolutionPreset(preset);
    if (preset != model::CanvasResolutionPreset::custom) {
        const QStringList sides = model::toString(preset).split(u'x');
        bool widthOK = false;
        bool heightOK = false;
        const qint64 width = sides.size() == 2 ? sides[0].toLongLong(&widthOK) : 0;
        const qint64 height = sides.size() == 2 ? sides[1].toLongLong(&heightOK) : 0;
        if (widthOK && heightOK) {
            host.setCustomCanvasWidth(width);
            host.setCustomCanvasHeight(height);
        }
    }
    host.rebuildCanvasLayout();
    Q_EMIT objectWillChange();
}

void StageCompositorViewModel::setCustomCanvasWidth(qint64 width)
{
    platform::requireMainThread("setCustomCanvasWidth");
    auto& host = *options_.host;
    host.setCustomCanvasWidth(std::max<qint64>(width, kMinCustomCanvasWidth));
    if (host.canvasResolutionPreset() == model::CanvasResolutionPreset::custom)
        host.rebuildCanvasLayout();
    Q_EMIT objectWillChange();
}

void StageCompositorViewModel::setCustomCanvasHeight(qint64 height)
{
    platform::requireMainThread("setCustomCanvasHeight");
    auto& host = *options_.host;
    host.setCustomCanvasHeight(std::max<qint64>(height, kMinCustomCanvasHeight));
    if (host.canvasResolutionPreset() == model::CanvasResolutionPreset::custom)
        host.rebuildCanvasLayout();
    Q_EMIT objectWillChange();
}

void StageCompositorViewModel::setCustomCanvasSize(qint64 width, qint64 height)
{
    platform::requireMainThread("setCustomCanvasSize");
    auto& host = *options_.host;
    host.setCanvasResolutionPreset(model::CanvasResolutionPreset::custom);
    host.setCustomCanvasWidth(std::max<qint64>(width, kMinCustomCanvasWidth));
    host.setCustomCanvasHeight(std::max<qint64>(height, kMinCustomCanvasHeight));
    host.rebuildCanvasLayout();
    Q_EMIT objectWillChange();
}

CanvasSize StageCompositorViewModel::canvas() const { return CanvasSize::of(canvasWidth(), canvasHeight()); }

// ---- native sizes ----

NativeSizeLookups StageCompositorViewModel::nativeSizeLookups()
{
    // A miss starts the measurement and answers with the fallback meanwhile.
    auto lookup = [this](const QUrl& url) -> std::optional<QSize> {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return std::nullopt;
        if (const QSize* size = nativeSizeCache_.object(url.toLocalFile()))
            return *size;
        loadNativeVideoSize(url);
        return std::nullopt;
    };
    return {lookup, lookup};
}

QSize StageCompositorViewModel::nativeSize(const model::PlaylistItem& source)
{
    platform::requireMainThread("nativeSize");
    return compositor::nativeSize(source, timeline_, nativeSizeLookups());
}

double StageCompositorViewModel::nativeAspectRatio(const model::PlaylistItem& source)
{
    platform::requireMainThread("nativeAspectRatio");
    return compositor::nativeAspectRatio(source, timeline_, nativeSizeLookups());
}

void StageCompositorViewModel::loadNativeVideoSize(const QUrl& url)
{
    platform::requireMainThread("loadNativeVideoSize");
    if (!url.isLocalFile())
        return;
    const QString path = url.toLocalFile();
    // One measurement per file at a time: a timeline redraw asks for the
    // same unmeasured file many times before the first answer arrives.
    if (path.isEmpty() || nativeSizeCache_.contains(path) || measuringSizes_.contains(path))
        return;
    measuringSizes_.insert(path);
    const bool isStill = fileMediaKind(path, false) == model::MediaType::image;
    LayerMediaProbe* probe = &mediaProbe();
    runInBackground([probe, url, path, isStill]() -> MainThreadResult {
        const std::optional<QSize> size = probe->pictureSize(url, isStill);
        return [path, size](StageCompositorViewModel& editor) {
            editor.measuringSizes_.remove(path);
            // Nothing records a failure: a later query measures again.
            if (!size || size->width() <= 0 || size->height() <= 0)
                return;
            editor.nativeSizeCache_.insert(path, new QSize(*size));
            Q_EMIT editor.objectWillChange();
        };
    });
}

// ---- one-click sizes ----

void StageCompositorViewModel::sizeLayer(const QUuid& layerID, const QString& actionName,
                                         const std::function<FrameChange(const model::Layer&)>& frameOf)
{
    const model::Layer* layer = findLayer(layerID);
    if (!layer)
        return;
    const FrameChange change = frameOf(*layer);
    performEdit(actionName, std::nullopt, [&] {
        const model::Layer* current = findLayer(layerID);
        if (current && !current->isLocked)
            transformLayer(layerID, change);
    });
}

void StageCompositorViewModel::setNativeResolution(const QUuid& layerID)
{
    platform::requireMainThread("setNativeResolution");
    sizeLayer(layerID, u"Set Native Resolution"_s, [&](const model::Layer& layer) {
        const QSize native = nativeSize(layer.source);
        const LayerFrame current{layer.x, layer.y, layer.width, layer.height};
        return FrameChange::of(nativeResolutionFrame(current, native.width(), native.height(), canvas()));
    });
}

void StageCompositorViewModel::fillToCanvas(const QUuid& layerID)
{
    platform::requireMainThread("fillToCanvas");
    // The fill's size is stored as computed: held at the canvas, it would
    // leave a strip of the canvas uncovered.
    sizeLayer(layerID, u"Fill Layer to Canvas"_s, [&](const model::Layer& layer) {
        return FrameChange::of(fillFrame(nativeAspectRatio(layer.source), canvas()), SizeLimit::fill);
    });
}

}  // namespace tv::compositor
