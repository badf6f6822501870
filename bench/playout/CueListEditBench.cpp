// Cue-list edits on a long show: a list of realistic cues (names, comments,
// parametric equaliser bands, waveform envelopes of both channels, a channel
// matrix), each edit timed against one plain copy of that list made in the
// same run.
//
// Reported, as time and as that time divided by the copy:
// - updateItem of one cue (goal <= 2 copies);
// - updateSelectedItems over 1,000 selected cues, per cue (goal <= 2);
// - deleteItem of 1,000 multi-selected cues (goal <= 3);
// - sortPlaylistByCueNumber and renumberCues (goal <= 10 each);
// - undo of Clear Playlist: restoreItems stores once per cue; time per store
//   against a copy of the list at that length (goal <= 1.5), total time, and
//   the itemsChanged signals counted (goal: one per cue);
// - a slider dragged over two selected cues at 100 changes a second for
//   10 s of virtual time: main-thread time per step against the 16.7 ms
//   frame (goal <= 0.25), and the recovery snapshots written (goal: exactly
//   one, 1.5 s after the release).
//
// Usage: tv_bench_playout_cuelist [--cues N] (default 5000).

#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/CueBatchOperations.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "playout/ProjectFileService.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tv::model::PlaylistItem;

constexpr int kSelectedForBatch = 1000;
constexpr int kEnvelopePoints = 400;          // per channel
constexpr double kFrame = 1.0 / 60.0;         // seconds
constexpr double kSliderRate = 100.0;         // changes per second
constexpr double kSliderSeconds = 10.0;
constexpr int kCopyRuns = 7;

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

// The recovery snapshot's debounce on the manual clock: every request
// replaces the pending write.
class DebouncedSnapshots final : public tv::playout::ProjectFileService {
public:
    explicit DebouncedSnapshots(tv::test::ManualStepScheduler& clock) : clock_(clock) {}
    void scheduleRecoverySnapshot(double delaySeconds) override
    {
        const quint64 generation = ++generation_;
        clock_.schedule(std::chrono::nanoseconds(std::llround(delaySeconds * 1e9)), &context_, [this, generation] {
            if (generation != generation_)
                return;
            writes.push_back(std::chrono::duration<double>(clock_.now()).count());
        });
    }
    void batchRelinkFromShowFolder() override {}
    QString nextCueNumber() override { return QStringLiteral("1"); }
    void clearCurrentProjectURL() override {}
    void saveRecoverySnapshot() override {}
    void restoreRecoveredSession(const tv::model::SessionRecoveryData&) override {}
    void openProject(const QUrl&, const std::optional<QByteArray>&) override {}
    void setRecentProjects(std::vector<tv::model::RecentProject>) override {}
    void showSettingsChanged() override {}

    std::vector<double> writes;  // virtual seconds

private:
    tv::test::ManualStepScheduler& clock_;
    QObject context_;
    quint64 generation_ = 0;
};

std::vector<PlaylistItem> realisticList(int count)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> level(0.0F, 1.0F);
    std::vector<PlaylistItem> list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/shows/festival/media/clip_%1.mov").arg(i)),
                         QStringLiteral("Scene %1 - Opening Titles Loop").arg(i), tv::model::MediaType::video);
        cue.cueID = QString::number(count - i);  // reverse order: the sort has work to do
        cue.comment = QStringLiteral("Stand by lights and sound; wait for the presenter's nod");
        cue.duration = 30.0 + i % 60;
        cue.isParametricEQEnabled = true;
        std::vector<tv::model::ParametricEQBand> bands;
        for (int b = 0; b < 8; ++b) {
            tv::model::ParametricEQBand band;
            band.frequency = 60.0 * std::pow(2.0, b);
            band.gain = double(b % 3) - 1.0;
            bands.push_back(band);
        }
        cue.parametricEQBands = bands;
        cue.audioEnvelopeLeft.resize(kEnvelopePoints);
        cue.audioEnvelopeRight.resize(kEnvelopePoints);
        for (int p = 0; p < kEnvelopePoints; ++p) {
            cue.audioEnvelopeLeft[size_t(p)] = level(random);
            cue.audioEnvelopeRight[size_t(p)] = level(random);
        }
        cue.audioChannelMatrix = tv::model::AudioChannelMatrix();
        list.push_back(std::move(cue));
    }
    return list;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double timed(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return seconds(Clock::now() - start);
}

// Median time of a plain copy of `list`.
double copyTime(const std::vector<PlaylistItem>& list)
{
    std::vector<double> runs;
    for (int r = 0; r < kCopyRuns; ++r) {
        runs.push_back(timed([&] {
            std::vector<PlaylistItem> copy = list;
            if (copy.size() != list.size())
                std::abort();
        }));
    }
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

void report(const char* what, double time, double reference, const char* goal)
{
    std::printf("%-46s %10.3f ms  %8.3f copies  (goal %s)\n", what, time * 1e3, time / reference, goal);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cueCount = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(kSelectedForBatch + 2, std::atoi(argv[i + 1]));
    }

    tv::test::ManualStepScheduler clock;
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    DebouncedSnapshots snapshots(clock);
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.scheduler = &clock;
    services.projectFiles = &snapshots;
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = defaults.get();

    const std::vector<PlaylistItem> original = realisticList(cueCount);
    tv::playout::PlaylistManager manager(services);
    standIns.attach(&manager);
    tv::playout::PlaybackController& controller = manager.playbackController();
    tv::platform::UndoManager& undo = manager.undoManager();
    const auto endTurn = [&] { QCoreApplication::sendPostedEvents(&undo, QEvent::MetaCall); };

    const double copy = copyTime(original);
    std::printf("cues %d, one plain copy of the list %.3f ms\n", cueCount, copy * 1e3);

    // Selection without a preview load: the set and the selected copy only.
    const auto selectFirst = [&](int n) {
        QSet<QUuid> ids;
        for (int i = 0; i < n; ++i)
            ids.insert(manager.items()[size_t(i)].id);
        manager.setSelectedItemIds(ids);
        manager.setSelectedItem(manager.items().front());
    };

    manager.setItems(original);
    selectFirst(1);
    {
        PlaylistItem edited = manager.items()[size_t(cueCount / 2)];
        edited.volume = 50.0;
        report("updateItem, one cue", timed([&] { controller.updateItem(edited); }), copy, "<= 2");
        endTurn();
    }
    {
        selectFirst(kSelectedForBatch);
        double value = 10.0;
        const double t = timed([&] {
            controller.updateSelectedItems([value](PlaylistItem& c) { c.volume = value; });
        });
        report("updateSelectedItems, per cue of 1,000", t / kSelectedForBatch, copy, "<= 2");
    }
    {
        selectFirst(kSelectedForBatch);
        const QUuid id = manager.items()[1].id;
        report("deleteItem, 1,000 multi-selected cues", timed([&] { controller.deleteItem(id); }), copy, "<= 3");
    }
    manager.setItems(original);
    selectFirst(1);
    report("sortPlaylistByCueNumber",
           timed([&] { controller.sortPlaylistByCueNumber(QStringLiteral("Sort Playlist by Cue Number")); }), copy,
           "<= 10");
    manager.setItems(original);
    report("renumberCues", timed([&] { controller.renumberCues(QStringLiteral("Renumber Cues")); }), copy,
           "<= 10");

    {
        manager.setItems(original);
        selectFirst(1);
        controller.clearPlaylist();
        endTurn();
        int stores = 0;
        const auto connection =
            QObject::connect(&manager, &tv::playout::PlaylistManager::itemsChanged, [&] { ++stores; });
        const double total = timed([&] { undo.undo(); });
        QObject::disconnect(connection);
        // A copy of the list at each length, summed: the copy time grows
        // linearly with the length, so the mean length is half the list.
        const double copiesAtEachLength = copy * 0.5 * double(cueCount + 1);
        std::printf("%-46s %10.3f ms total, %.3f us per store, %8.3f copies at that length (goal <= 1.5)\n",
                    "undo of Clear Playlist", total * 1e3, total / cueCount * 1e6, total / copiesAtEachLength);
        std::printf("%-46s %10d (goal %d)\n", "itemsChanged signals", stores, cueCount);
    }

    {
        undo.removeAllActions();
        manager.setItems(original);
        selectFirst(2);
        clock.advance(std::chrono::seconds(10));  // let earlier snapshots go
        snapshots.writes.clear();
        const int steps = int(kSliderRate * kSliderSeconds);
        const auto stepDelay = std::chrono::nanoseconds(std::llround(1e9 / kSliderRate));
        double worst = 0.0;
        double total = 0.0;
        for (int s = 0; s < steps; ++s) {
            const double brightness = -1.0 + 2.0 * s / steps;
            const double t = timed([&] {
                tv::playout::CueBatchOperations::fromInspector(
                    manager, [brightness](PlaylistItem& c) { c.brightness = brightness; });
            });
            worst = std::max(worst, t);
            total += t;
            clock.advance(stepDelay);
        }
        const double release = std::chrono::duration<double>(clock.now()).count();
        clock.advance(std::chrono::seconds(5));
        std::printf("%-46s %10.3f ms mean, %.3f ms worst, %.4f of the frame (goal <= 0.25)\n",
                    "slider step over 2 selected cues", total / steps * 1e3, worst * 1e3, total / steps / kFrame);
        std::printf("%-46s %10zu written", "recovery snapshots", snapshots.writes.size());
        if (!snapshots.writes.empty())
            std::printf(", %.3f s after the release", snapshots.writes.back() - release + seconds(stepDelay));
        std::printf(" (goal 1, 1.5 s)\n");
    }
    return 0;
}
