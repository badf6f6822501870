// Saving and opening a long show through the project file manager: 5,000
// cues with bookmarks and waveform envelopes of 1,200 points a channel, and
// five composition cues of 20 layers each.
//
// Reported, each as the median of the runs:
// - save: main-thread time of the call (gathering), against the 16.7 ms
//   frame; the whole save until its completion, against QJsonDocument's
//   toJson of the same object plus a plain file write (ratio);
// - open: the whole open until the success line, against QJsonDocument's
//   fromJson of the same bytes (ratio); the apply steps' unbroken
//   main-thread time, against 16.7 ms;
// - recovery snapshot: main-thread time of the call (capture), against the
//   16.7 ms frame; the whole snapshot until its status line, against the
//   same toJson plus a plain file write (ratio);
// - a copy of the whole cue list: what one store of the hub's list costs
//   while a save or snapshot still holds its share (copy on write).
//
// Usage: tv_bench_project_files [--cues N] [--runs N] (defaults 5000, 7).

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/UserDefaults.h"
#include "project/ProjectFileManager.h"
#include "project/ProjectFakes.h"
#include "project/SessionRecoveryManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrameBudgetMs = 1000.0 / 60.0;
constexpr int kEnvelopePoints = 1200;
constexpr int kCompositions = 5;
constexpr int kLayersPerComposition = 20;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

tv::model::PlaylistItem mediaCue(int i)
{
    tv::model::PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/shows/media/clip_%1.mov").arg(i)),
                                QStringLiteral("Clip %1").arg(i), tv::model::MediaType::video);
    cue.cueID = QString::number(i + 1);
    cue.duration = 30.0 + i % 60;
    cue.comment = QStringLiteral("Cue %1: wait for the stage manager").arg(i);
    cue.bookmarkData = "bm:" + cue.url.toLocalFile().toUtf8();
    cue.audioEnvelopeLeft.assign(kEnvelopePoints, 0.25f);
    cue.audioEnvelopeRight.assign(kEnvelopePoints, 0.5f);
    return cue;
}

tv::model::PlaylistItem compositionCue(int i)
{
    tv::model::PlaylistItem cue(QUrl(), QStringLiteral("Composition %1").arg(i), tv::model::MediaType::composition);
    tv::model::CompositionTimeline timeline;
    timeline.tracks.emplace_back();
    for (int l = 0; l < kLayersPerComposition; ++l) {
        tv::model::Layer layer;
        layer.source = mediaCue(l);
        timeline.tracks.back().layers.push_back(layer);
    }
    cue.compositionTimeline = std::make_shared<const tv::model::CompositionTimeline>(std::move(timeline));
    return cue;
}

// The recording hub, stamping the first and the last apply step.
class TimingHub final : public tv::project::ProjectHub {
public:
    explicit TimingHub(tv::project::ProjectHub& inner) : inner_(inner) {}
    std::shared_ptr<const CueList> sharedItems() override { return inner_.sharedItems(); }
    void setItems(std::vector<tv::model::PlaylistItem> items) override { inner_.setItems(std::move(items)); }
    void editItems(const std::function<void(CueList&)>& edit) override { inner_.editItems(edit); }
    void clearSelection() override { inner_.clearSelection(); }
    void selectAndLoad(const tv::model::PlaylistItem& cue) override { inner_.selectAndLoad(cue); }
    void endAll() override
    {
        firstStep = Clock::now();
        inner_.endAll();
    }
    void clearPreview() override { inner_.clearPreview(); }
    void clearUndoHistory() override { inner_.clearUndoHistory(); }
    bool isDirty() override { return inner_.isDirty(); }
    void setIsDirty(bool dirty) override
    {
        inner_.setIsDirty(dirty);
        lastStep = Clock::now();
    }
    bool isCompositorMode() override { return inner_.isCompositorMode(); }
    void setIsCompositorMode(bool on) override { inner_.setIsCompositorMode(on); }
    void leaveCompositorMode() override { inner_.leaveCompositorMode(); }

    Clock::time_point firstStep;
    Clock::time_point lastStep;

private:
    tv::project::ProjectHub& inner_;
};

template <typename Condition>
void runUntil(Condition condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cueCount = 5000;
    int runs = 7;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(1, std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    }
    qunsetenv(tv::project::ProjectFileManager::kTestHarnessVariable);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("show.tsvq"));

    QStringList statusLines;
    tv::diagnostics::AppLogger::setSink([&](const tv::diagnostics::AppLogger::Record& r) {
        if (r.category == QLatin1String("FileIO"))
            statusLines << r.message;
    });
    tv::diagnostics::ErrorManager errors(tv::diagnostics::ErrorManager::Options{});
    tv::test::ProjectWorld world;
    world.settings.values.autoSaveInterval = 0;
    std::vector<tv::model::PlaylistItem> items;
    for (int i = 0; i < cueCount; ++i)
        items.push_back(i % (cueCount / kCompositions + 1) == 0 && i / (cueCount / kCompositions + 1) < kCompositions
                            ? compositionCue(i)
                            : mediaCue(i));
    world.hub.preset(items);
    // The layers already carry bookmarks, as in a show saved before.
    TimingHub hub(world.hub);
    auto services = world.services(errors);
    services.hub = &hub;
    // Snapshots through the real recovery file, in the temporary folder.
    std::unique_ptr<tv::platform::UserDefaults> defaults = tv::platform::UserDefaults::temporary();
    tv::project::SessionRecoveryManager recovery(*defaults, folder.filePath(QStringLiteral("Autosave")));
    services.runSnapshotTask = nullptr;
    services.sessionRecovery = &recovery;
    services.recoveryManager = &recovery;
    tv::project::ProjectFileManager manager(services);
    world.panels.answers.push_back(QUrl::fromLocalFile(path));
    bool first = false;
    manager.saveProjectAs([&](bool) { first = true; });
    runUntil([&] { return first; });

    std::vector<double> gather, whole, reference, open, parse, apply, capture, snapshot, listCopy;
    for (int r = 0; r < runs; ++r) {
        bool done = false;
        const auto start = Clock::now();
        manager.saveProject([&](bool) { done = true; });
        const auto returned = Clock::now();
        runUntil([&] { return done; });
        gather.push_back(ms(returned - start));
        whole.push_back(ms(Clock::now() - start));

        const auto object = tv::model::ProjectData(1, items, {}, {}, {}, {}, {}, {}, {}).toJson();
        const auto refStart = Clock::now();
        const QByteArray bytes = QJsonDocument(*object).toJson(QJsonDocument::Indented);
        QFile plain(folder.filePath(QStringLiteral("plain.json")));
        plain.open(QIODevice::WriteOnly);
        plain.write(bytes);
        plain.close();
        reference.push_back(ms(Clock::now() - refStart));

        statusLines.clear();
        const auto snapshotStart = Clock::now();
        manager.saveRecoverySnapshot();
        const auto captured = Clock::now();
        runUntil([&] {
            return !statusLines.filter(QStringLiteral("[Auto-Recovery] Saved session recovery snapshot")).isEmpty();
        });
        capture.push_back(ms(captured - snapshotStart));
        snapshot.push_back(ms(Clock::now() - snapshotStart));

        const auto copyStart = Clock::now();
        const std::vector<tv::model::PlaylistItem> copied = items;
        listCopy.push_back(ms(Clock::now() - copyStart));
    }

    QFile saved(path);
    saved.open(QIODevice::ReadOnly);
    const QByteArray document = saved.readAll();
    for (int r = 0; r < runs; ++r) {
        const auto parseStart = Clock::now();
        const auto parsed = QJsonDocument::fromJson(document);
        parse.push_back(ms(Clock::now() - parseStart));
        (void)parsed;

        world.journal.clear();
        statusLines.clear();
        const auto start = Clock::now();
        manager.openProject(QUrl::fromLocalFile(path));
        runUntil([&] { return statusLines.contains("Successfully loaded project from " + path); });
        open.push_back(ms(Clock::now() - start));
        apply.push_back(ms(hub.lastStep - hub.firstStep));
    }
    tv::diagnostics::AppLogger::setSink(nullptr);

    std::printf("project files, %d cues (%d compositions of %d layers), %lld-byte document, median of %d runs\n",
                cueCount, kCompositions, kLayersPerComposition, static_cast<long long>(document.size()), runs);
    std::printf("save: main-thread gathering %.2f ms (%.2f of the 16.7 ms frame)\n", median(gather),
                median(gather) / kFrameBudgetMs);
    std::printf("save: whole %.1f ms, toJson + plain write %.1f ms, ratio %.2f\n", median(whole), median(reference),
                median(whole) / median(reference));
    std::printf("snapshot: main-thread capture %.2f ms (%.2f of the 16.7 ms frame)\n", median(capture),
                median(capture) / kFrameBudgetMs);
    std::printf("snapshot: whole %.1f ms, toJson + plain write %.1f ms, ratio %.2f\n", median(snapshot),
                median(reference), median(snapshot) / median(reference));
    std::printf("cue list: one copy %.2f ms (a store while a share is held)\n", median(listCopy));
    std::printf("open: whole %.1f ms, fromJson %.1f ms, ratio %.2f\n", median(open), median(parse),
                median(open) / median(parse));
    std::printf("open: apply steps on the main thread, unbroken, %.1f ms (%.2f of the 16.7 ms frame)\n",
                median(apply), median(apply) / kFrameBudgetMs);
    return 0;
}
