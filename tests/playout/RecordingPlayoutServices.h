#pragma once
// Small recording stand-ins for what the playout engine drives: composition
// playback, the single-output renderer, canvas routing, the playout
// settings, project files, the compositor's editing state and an audio
// device list without devices. Main thread, except the single-output
// renderer, which answers on the calling thread.

#include "model/CanvasDisplayConfig.h"
#include "model/CompositionTimeline.h"
#include "model/RecentProject.h"
#include "model/SessionRecoveryData.h"
#include "platform/AudioDeviceListSource.h"
#include "playout/CanvasRouting.h"
#include "playout/CompositionPlayback.h"
#include "playout/CompositorEditing.h"
#include "playout/PlayoutSettings.h"
#include "playout/ProjectFileService.h"
#include "playout/SingleOutputRenderer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace tv::playout::test {

class RecordingCompositionPlayback final : public CompositionPlayback {
public:
    void start(const model::CompositionTimeline& timeline) override
    {
        calls << QStringLiteral("start %1").arg(timeline.name);
    }
    void stopAll() override { calls << QStringLiteral("stopAll"); }
    void pauseAll() override { calls << QStringLiteral("pauseAll"); }
    void previewSeek(const model::CompositionTimeline&, bool playing, double seconds) override
    {
        calls << QStringLiteral("previewSeek %1 %2").arg(playing).arg(seconds);
    }
    void syncToTime(const model::CompositionTimeline&, double) override { ++syncs; }

    QStringList calls;
    int syncs = 0;
};

// Renders nothing; answers `succeed` at once on the calling thread.
class RecordingSingleOutputRenderer final : public SingleOutputRenderer {
public:
    void render(std::shared_ptr<media::PixelBuffer>, const compositor::SingleOutputPlan& plan,
                std::shared_ptr<media::PixelBuffer>, Completion completion) override
    {
        {
            const std::lock_guard lock(mutex);
            plans.push_back(plan);
        }
        completion(succeed);
    }

    std::mutex mutex;
    std::vector<compositor::SingleOutputPlan> plans;
    std::atomic<bool> succeed{true};
};

class FakeCanvasRouting final : public CanvasRouting {
public:
    std::vector<model::CanvasDisplayConfig> canvasDisplays() override { return displays; }
    std::vector<model::CanvasDisplayConfig> displays;
};

class FakeSettings final : public PlayoutSettings {
public:
    QString transitionType() override { return type; }
    double transitionDuration() override { return duration; }
    bool defaultAutoPlayFiresImmediately() override { return autoPlayFiresImmediately; }
    QString type = QStringLiteral("cut");
    double duration = 0.0;
    bool autoPlayFiresImmediately = false;
};

class RecordingProjectFiles final : public ProjectFileService {
public:
    void scheduleRecoverySnapshot(double delaySeconds) override { snapshots.push_back(delaySeconds); }
    void batchRelinkFromShowFolder() override { ++relinks; }
    QString nextCueNumber() override { return scriptedCueNumber; }
    void clearCurrentProjectURL() override { ++projectURLClears; }
    void saveRecoverySnapshot() override { ++snapshotsNow; }
    void restoreRecoveredSession(const model::SessionRecoveryData& data) override { restored.push_back(data); }
    void openProject(const QUrl& url, const std::optional<QByteArray>&) override { opened.push_back(url); }
    void setRecentProjects(std::vector<model::RecentProject> projects) override { recent = std::move(projects); }
    void showSettingsChanged() override {}
    std::vector<double> snapshots;
    int snapshotsNow = 0;
    std::vector<model::SessionRecoveryData> restored;
    std::vector<QUrl> opened;
    std::vector<model::RecentProject> recent;
    int relinks = 0;
    QString scriptedCueNumber = QStringLiteral("1");
    int projectURLClears = 0;
};

class FakeCompositorEditing final : public CompositorEditing {
public:
    std::optional<QUuid> editingItemID() override { return editing; }
    bool isScrubPlaying() override { return scrubbing; }
    void stopScrubPlayback() override
    {
        scrubbing = false;
        ++scrubStops;
    }
    double scrubTime() override { return scrubSeconds; }
    bool isDirty() override { return dirty; }
    bool canUndo() override { return undoable; }
    bool hasLayers() override { return layers; }
    void openComposition(const QUrl& url, const std::optional<QByteArray>&) override { opened.push_back(url); }
    std::optional<QUuid> editing;
    bool scrubbing = false;
    int scrubStops = 0;
    double scrubSeconds = 0.0;
    bool dirty = false;
    bool undoable = false;
    bool layers = false;
    std::vector<QUrl> opened;
};

class EmptyDeviceList final : public platform::AudioDeviceListSource {
public:
    model::Result<platform::AudioDeviceList> devices() override { return platform::AudioDeviceList{}; }
};

}  // namespace tv::playout::test
