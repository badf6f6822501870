/*
 * Supplies the doubles and builders that the compositor editing tests share. CompositorRig wires a
 * host, a preview, a media probe, a pasteboard, temporary defaults, an error manager and a thread
 * pool into a StageCompositorViewModel. The model's clock reads the scheduler's time, so time
 * moves for the model only through advance(). The host keeps cues in a vector and rewrites one on
 * mirrorComposition. The preview logs each call as text and keeps every prepared timeline, and the
 * probe answers from maps keyed by file name. Tests call settle() before checking anything that
 * background probes produce.
 */
#pragma once
// Recording stand-ins around the stage compositor's editing model: a host
// with a cue list in memory, a preview that records what it was asked, the
// manual step scheduler as the model's clock. Main thread.

#include "compositor/CompositionPreview.h"
#include "compositor/FakeLayerPasteboard.h"
#include "compositor/LayerMediaProbe.h"
#include "compositor/StageCompositorHost.h"
#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThreadPool>

#include <map>
#include <memory>
#include <mutex>

namespace tv::compositor::editing_test {

class FakeCompositorHost final : public StageCompositorHost {
public:
    std::optional<model::PlaylistItem> item(const QUuid& id) override
    {
        // This is a linear search by id. It returns a copy, so changing the result leaves items
        // untouched.
        for (const auto& cue : items) {
            if (cue.id == id)
                return cue;
        }
        return std::nullopt;
    }
    bool hasItem(const QUuid& id) override { return item(id).has_value(); }
    // Only the first cue with the id is updated, and the method returns false when none matches. A
    // nullopt name keeps the cue's own name, and each successful mirror is counted.
    bool mirrorComposition(const QUuid& itemID, const model::CompositionTimeline& timeline, double duration,
                           const std::optional<QString>& name) override
    {
        for (auto& cue : items) {
            if (cue.id != itemID)
                continue;
            cue.compositionTimeline = std::make_shared<const model::CompositionTimeline>(timeline);
            cue.duration = duration;
            if (name)
                cue.name = *name;
            ++mirrors;
            return true;
        }
        return false;
    }
    QString nextCueNumber() override { return QStringLiteral("1"); }
    bool isCompositorMode() override { return compositorMode; }
    bool isCompositionOnAir() override { return compositionOnAir; }
    std::vector<model::RecentProject> loadRecentCompositions() override { return recents; }
    model::Result<void> addRecentComposition(const QUrl& url) override
    {
        // The same path is removed before it is inserted at the front, so re-adding moves it up
        // instead of duplicating it. The list is then cut to 5 entries.
        std::erase_if(recents, [&](const auto& r) { return r.id == url.toLocalFile(); });
        recents.insert(recents.begin(), model::RecentProject::fromPath(url.toLocalFile()));
        if (recents.size() > 5)
            recents.resize(5);
        return {};
    }
    model::Result<model::CompositionProjectData> readCompositionDocument(const QString& path) override
    {
        std::function<model::Result<model::CompositionProjectData>(const QString&)> read;
        {
            std::lock_guard lock(readMutex);
            read = reader;
        }
        return read ? read(path) : model::Result<model::CompositionProjectData>(model::fail(QStringLiteral("no reader")));
    }
    int canvasWidth() override { return canvasSize.width(); }
    int canvasHeight() override { return canvasSize.height(); }
    model::CanvasResolutionPreset canvasResolutionPreset() override { return preset; }
    void setCanvasResolutionPreset(model::CanvasResolutionPreset value) override
    {
        preset = value;
        // Canvas setters append readable entries such as "width(1280)" to canvasCalls, which lets
        // tests check both the calls and their order.
        canvasCalls << QStringLiteral("preset(%1)").arg(model::toString(value));
    }
    void setCustomCanvasWidth(qint64 pixels) override { canvasCalls << QStringLiteral("width(%1)").arg(pixels); }
    void setCustomCanvasHeight(qint64 pixels) override { canvasCalls << QStringLiteral("height(%1)").arg(pixels); }
    void rebuildCanvasLayout() override { canvasCalls << QStringLiteral("rebuild"); }
    model::AppTheme appTheme() override { return theme; }
    // Only the last callback is kept, and a test triggers a host change by calling changed.
    void observeChanges(std::function<void()> onChange) override { changed = std::move(onChange); }

    std::vector<model::PlaylistItem> items;
    std::vector<model::RecentProject> recents;
    bool compositorMode = false;
    bool compositionOnAir = false;
    model::AppTheme theme = model::AppTheme::darkMode;
    QSize canvasSize{1920, 1080};
    model::CanvasResolutionPreset preset = model::CanvasResolutionPreset::r1920x1080;
    QStringList canvasCalls;
    int mirrors = 0;
    std::function<void()> changed;
    std::mutex readMutex;
    // Any thread; set before an open.
    std::function<model::Result<model::CompositionProjectData>(const QString&)> reader;
};

class RecordingPreview final : public CompositionPreview {
public:
    void prepare(const model::CompositionTimeline& timeline) override
    {
        calls << QStringLiteral("prepare");
        prepared.push_back(timeline);
    }
    void previewSeek(const model::CompositionTimeline&, bool playing, double seconds) override
    {
        calls << QStringLiteral("previewSeek(%1,%2)").arg(playing ? 1 : 0).arg(seconds);
    }
    void syncToTime(const model::CompositionTimeline&, double seconds) override
    {
        calls << QStringLiteral("syncToTime(%1)").arg(seconds);
    }
    void pauseAll() override { calls << QStringLiteral("pauseAll"); }
    FrameMap latestFrames() const override { return frames; }

    [[nodiscard]] int count(const QString& prefix) const
    {
        // Matches by prefix, so count("previewSeek") also counts "previewSeek(1,3)".
        return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const QString& c) { return c.startsWith(prefix); }));
    }

    QStringList calls;
    std::vector<model::CompositionTimeline> prepared;
    FrameMap frames;
};

// File probes answered from tables, counted. Any thread.
class FakeMediaProbe final : public LayerMediaProbe {
public:
    LoadedMediaInfo mediaInfo(const QUrl& url, bool wantEnvelopes) override
    {
        std::lock_guard lock(mutex);
        ++mediaInfoCalls;
        // A file name missing from the table yields a default-constructed LoadedMediaInfo.
        // Envelopes are emptied unless the caller asked for them.
        LoadedMediaInfo info = infos.count(url.fileName()) ? infos.at(url.fileName()) : LoadedMediaInfo{};
        if (!wantEnvelopes) {
            info.envelopeLeft.clear();
            info.envelopeRight.clear();
        }
        return info;
    }
    std::optional<QSize> pictureSize(const QUrl& url, bool) override
    {
        std::lock_guard lock(mutex);
        ++sizeCalls;
        return sizes.count(url.fileName()) ? std::optional(sizes.at(url.fileName())) : std::nullopt;
    }
    // Any request gets a red image of the requested size. This call is not counted.
    QImage thumbnail(const QUrl&, QSize size) override
    {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::red);
        return image;
    }

    std::mutex mutex;
    // By file name; set before the probes run.
    std::map<QString, LoadedMediaInfo> infos;
    std::map<QString, QSize> sizes;
    // These counters are raised under mutex from worker threads and are read after settle().
    int mediaInfoCalls = 0;
    int sizeCalls = 0;
};

// A model on the fakes, its clock the scheduler's.
struct CompositorRig {
    // The host is shared because the model's options hold it by shared_ptr. The other parts are
    // passed by address, so the rig must outlive every model it makes.
    CompositorRig() { host = std::make_shared<FakeCompositorHost>(); }

    std::unique_ptr<StageCompositorViewModel> make(model::CompositionTimeline timeline = {})
    {
        StageCompositorViewModel::Options options;
        options.host = host;
        options.preview = &preview;
        options.scheduler = &scheduler;
        // Converts the scheduler's current time into seconds as a double.
        options.clock = [this] { return std::chrono::duration<double>(scheduler.now()).count(); };
        options.defaults = defaults.get();
        options.errors = &errors.manager();
        options.pasteboard = &pasteboard;
        options.mediaProbe = &probe;
        options.workers = &workers;
        return std::make_unique<StageCompositorViewModel>(std::move(options), std::move(timeline));
    }
    // Every background probe has finished and its result reached the model.
    void settle()
    {
        workers.waitForDone();
        // Waiting for the pool first and then delivering posted events lets results that workers
        // posted back reach the model before the test looks.
        QCoreApplication::sendPostedEvents();
    }
    [[nodiscard]] int warnings() const
    {
        // Only entries of warning severity are counted, not the whole error history.
        return static_cast<int>(std::count_if(errors.history().begin(), errors.history().end(), [](const auto& e) {
            return e.severity == diagnostics::ErrorSeverity::warning;
        }));
    }
    void advance(double seconds)
    {
        // Seconds become nanoseconds for the scheduler, so advance(0.2) moves it 200000000 ns.
        scheduler.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }

    std::shared_ptr<FakeCompositorHost> host;
    RecordingPreview preview;
    tv::test::ManualStepScheduler scheduler;
    // Each rig has its own temporary defaults, shared by every model that rig makes.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
    FakeLayerPasteboard pasteboard;
    FakeMediaProbe probe;
    // A pool per rig, so waitForDone in settle() waits only for this rig's work.
    QThreadPool workers;
};

// How many steps Undo can take back.
inline int undoSteps(const StageCompositorViewModel& model) { return model.undoManager().undoCount(); }

inline model::Layer videoLayer(double in, double out)
{
    model::Layer layer;
    // Every call gets a fresh id. All other layer fields keep the defaults of model::Layer.
    layer.id = QUuid::createUuid();
    layer.source.mediaType = model::MediaType::video;
    layer.timelineIn = in;
    layer.timelineOut = out;
    return layer;
}

// A composition of tracks holding layers at the given (in, out) pairs.
inline model::CompositionTimeline compositionOf(const std::vector<std::vector<std::pair<double, double>>>& tracks)
{
    model::CompositionTimeline timeline;
    // The timeline and every track get new ids, so two calls with the same spans still produce
    // unequal timelines.
    timeline.id = QUuid::createUuid();
    for (const auto& spans : tracks) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        for (const auto& [in, out] : spans)
            track.layers.push_back(videoLayer(in, out));
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

// The key is "layer:" followed by the id in upper case without braces. editOpacity passes it so
// that edits of one layer share a key.
inline QString layerKey(const QUuid& id) { return QStringLiteral("layer:") + id.toString(QUuid::WithoutBraces).toUpper(); }

}  // namespace tv::compositor::editing_test
