// The hub's mirrored undo history on a long show: 1,000 single-cue removals
// from a 5,000-cue list, each its own undo step; then one jump undoing all
// of them (undoToHistoryIndex(-1)) and one redoing all of them
// (redoToHistoryIndex(0)). Each step is timed against one plain copy of the
// list made in the same run (the list a removal leaves is stored once).
//
// Reported: time per removal, per undone and per redone step, as time and
// as copies (goal <= 2); the turns after which the mirrored stacks' lengths
// differ from the undo manager's step counts (goal 0).
//
// Usage: tv_bench_playout_undo_history [--cues N] [--steps M] (5000, 1000).

#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaylistManager.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using tv::model::PlaylistItem;

constexpr int kCopyRuns = 7;

class NoDevices final : public tv::platform::AudioDeviceListSource {
public:
    tv::model::Result<tv::platform::AudioDeviceList> devices() override { return tv::platform::AudioDeviceList{}; }
};

std::vector<PlaylistItem> showList(int count)
{
    std::vector<PlaylistItem> list;
    list.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        PlaylistItem cue(QUrl::fromLocalFile(QStringLiteral("/shows/festival/media/clip_%1.mov").arg(i)),
                         QStringLiteral("Scene %1 - Opening Titles Loop").arg(i), tv::model::MediaType::video);
        cue.cueID = QString::number(i + 1);
        cue.comment = QStringLiteral("Stand by lights and sound; wait for the presenter's nod");
        cue.duration = 30.0 + i % 60;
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

void report(const char* what, double perStep, double copy)
{
    std::printf("%-34s %9.3f ms per step  %7.3f copies  (goal <= 2)\n", what, perStep * 1e3, perStep / copy);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int cueCount = 5000;
    int steps = 1000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(2, std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--steps") == 0)
            steps = std::max(1, std::atoi(argv[i + 1]));
    }
    steps = std::min(steps, cueCount - 1);

    tv::test::ManualStepScheduler clock;
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.scheduler = &clock;
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = defaults.get();
    services.defaults = defaults.get();
    services.isTestHarness = true;

    const std::vector<PlaylistItem> original = showList(cueCount);
    tv::playout::PlaylistManager manager(services);
    standIns.attach(&manager);
    tv::platform::UndoManager& undo = manager.undoManager();
    manager.setItems(original);
    // One turn of the main loop: the undo group closes, then the recorders run.
    const auto endTurn = [] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    };
    endTurn();
    int mismatches = 0;
    int turns = 0;
    const auto checkMirror = [&] {
        ++turns;
        if (manager.undoStack().size() != undo.undoCount() || manager.redoStack().size() != undo.redoCount())
            ++mismatches;
    };

    const double copy = copyTime(original);
    std::printf("cues %d, steps %d, one plain copy of the list %.3f ms\n", cueCount, steps, copy * 1e3);

    double removing = 0.0;
    for (int i = 0; i < steps; ++i) {
        // Every fifth cue, so removals land across the list.
        const QUuid id = manager.items()[size_t((i * 5) % int(manager.items().size()))].id;
        removing += timed([&] {
            manager.removeItems({id}, QStringLiteral("Delete Cue"));
            endTurn();
        });
        checkMirror();
    }
    report("removeItems", removing / steps, copy);

    const double undoing = timed([&] {
        manager.undoToHistoryIndex(-1);
        endTurn();
    });
    checkMirror();
    report("undoToHistoryIndex(-1)", undoing / steps, copy);
    if (manager.items().size() != original.size())
        std::printf("UNEXPECTED: %zu cues after undoing everything\n", manager.items().size());

    const double redoing = timed([&] {
        manager.redoToHistoryIndex(0);
        endTurn();
    });
    checkMirror();
    report("redoToHistoryIndex(0)", redoing / steps, copy);
    if (manager.items().size() != original.size() - size_t(steps))
        std::printf("UNEXPECTED: %zu cues after redoing everything\n", manager.items().size());

    std::printf("mirrored stacks differing from the undo manager: %d of %d turns (goal 0)\n", mismatches, turns);
    return mismatches == 0 ? 0 : 1;
}
