// What the settings tabs cost on the main thread (see CMakeLists.txt).

#include "control/ControlMappingStore.h"
#include "control/ExternalControlManager.h"
#include "control/ltc/LTCEngine.h"
#include "control/midi/MIDIEngine.h"
#include "control/osc/OSCFeedbackManager.h"
#include "platform/UserDefaults.h"
#include "support/ManualStepScheduler.h"
#include "ui/preferences/MIDISettingsTab.h"
#include "ui/preferences/TimecodeSettingsTab.h"
#include "ui/preferences/WatchfolderSettingsTab.h"
#include "watchfolders/WatchfolderManager.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace tv;

// Builds one ExternalControlManager that is handed a MIDI engine and an LTC engine, all three
// sharing the manual scheduler and the temporary defaults, and loads it with 1000 note mappings;
// every benchmark that uses it builds its rig before its timed loop, so setup never counts.
struct ControlRig {
    ControlRig()
    {
        (void)defaults->setBool(QString::fromLatin1(control::OSCFeedbackManager::kEnabledKey), false);
        control::MIDIEngine::Options midiOptions;
        midiOptions.scheduler = &scheduler;
        midiOptions.defaults = defaults.get();
        // The raw engine pointers are taken before the unique_ptrs are moved into the manager's
        // options, because a moved-from unique_ptr is empty afterwards.
        auto midiEngine = std::make_unique<control::MIDIEngine>(std::move(midiOptions));
        midi = midiEngine.get();
        control::LTCEngine::Options ltcOptions;
        ltcOptions.scheduler = &scheduler;
        ltcOptions.defaults = defaults.get();
        auto ltcEngine = std::make_unique<control::LTCEngine>(std::move(ltcOptions));
        ltc = ltcEngine.get();
        control::ExternalControlManager::Options options;
        options.defaults = defaults.get();
        options.scheduler = &scheduler;
        options.engines.midi = std::move(midiEngine);
        options.engines.ltc = std::move(ltcEngine);
        manager = std::make_unique<control::ExternalControlManager>(std::move(options));
        // Notes wrap at 128, so note values repeat: 1000 = 7 × 128 + 104, which gives notes 0 to
        // 103 eight mappings each and 104 to 127 seven each (mapping 500 gets 500 % 128 = 116).
        std::vector<model::MIDINoteMapping> notes;
        for (int i = 0; i < 1000; ++i)
            notes.push_back({QUuid::createUuid(), quint8(i % 128), -1, model::MIDIActionType::goCue, QString::number(i)});
        manager->setNoteMappings(std::move(notes));
        services.defaults = defaults.get();
    }
    // Declared before manager, so defaults and scheduler exist when the constructor body runs and
    // are destroyed after the manager, in reverse member order.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler scheduler;
    control::MIDIEngine* midi = nullptr;
    control::LTCEngine* ltc = nullptr;
    std::unique_ptr<control::ExternalControlManager> manager;
    ui::PanelServices services;
};

// The tab's first draw (its first rows), then each later turn that makes
// more rows: the longest main-thread stretch of opening the tab.
void BM_MIDITabBuildOver1000Mappings(benchmark::State& state)
{
    ControlRig rig;
    for (auto _ : state) {
        // Both the construction and the destruction of the tab fall inside the timed loop;
        // DoNotOptimize keeps the unused tab from being dropped.
        ui::MIDISettingsTab tab(rig.services, *rig.manager, *rig.midi);
        benchmark::DoNotOptimize(&tab);
    }
}

void BM_MIDITabLaterRowsTurn(benchmark::State& state)
{
    ControlRig rig;
    for (auto _ : state) {
        // Pausing around construction and reset leaves only the single refreshNow call in the
        // figure.
        state.PauseTiming();
        auto tab = std::make_unique<ui::MIDISettingsTab>(rig.services, *rig.manager, *rig.midi);
        state.ResumeTiming();
        tab->refreshNow();  // one turn's batch
        state.PauseTiming();
        tab.reset();
        state.ResumeTiming();
    }
}

void BM_MIDIRowKeystrokeOf1000(benchmark::State& state)
{
    ControlRig rig;
    ui::MIDISettingsTab tab(rig.services, *rig.manager, *rig.midi);
    // The id of mapping 500 is taken by value once, so later stores of the list cannot change
    // which row is edited.
    const QUuid id = rig.manager->mappings().noteMappings()[500].id;
    // rowFor returns null until a row exists, so refreshing until the last mapping's row appears
    // leaves all 1000 rows built before timing starts.
    while (!tab.rowFor(false, rig.manager->mappings().noteMappings().back().id))
        tab.refreshNow();  // every row made
    ui::MIDIMappingRow* row = tab.rowFor(false, id);
    row->beginEditing();
    auto* field = row->findChild<ui::NumberTextField*>();
    // ++n % 2 alternates the typed text between 61 (n = 1) and 60 (n = 2), so every iteration
    // stores a real change.
    int n = 0;
    for (auto _ : state) {
        // One typed digit: the write by id, the manager's store, the redraw.
        Q_EMIT field->textEdited(QString::number(60 + (++n % 2)));
        tab.refreshNow();
    }
}

void BM_TimecodeReadoutRedraw(benchmark::State& state)
{
    ControlRig rig;
    ui::TimecodeSettingsTab tab(rig.services, *rig.manager, rig.ltc, rig.midi);
    // Listings are counted from here, so the deviceListings counter reports only those made by the
    // timed refreshes.
    const int listings = tab.deviceListings();
    for (auto _ : state)
        tab.refreshNow();
    state.counters["deviceListings"] = tab.deviceListings() - listings;
}

void BM_WatchfolderRedrawOf50Cards(benchmark::State& state)
{
    auto defaults = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler scheduler;
    // All 50 watchfolders point at this one temporary folder; only their names differ.
    QTemporaryDir folder;
    watchfolders::WatchfolderManager::Options options;
    options.defaults = defaults.get();
    options.scheduler = &scheduler;
    watchfolders::WatchfolderManager manager(std::move(options));
    manager.setMasterEnabled(false);  // no monitoring: the redraw alone
    for (int i = 0; i < 50; ++i)
        manager.addWatchfolder(QUrl::fromLocalFile(folder.path()), QStringLiteral("Drop %1").arg(i),
                               model::WatchfolderTargetAction::appendToPlaylist(), false, true, model::CueColor::blue,
                               1.5);
    ui::PanelServices services;
    ui::WatchfolderSettingsTab tab(services, manager);
    for (auto _ : state)
        tab.refreshNow();
}

// Times the manager's store alone, with no tab attached: a copy of the 1000 mappings, one note
// flipped between 61 and 60, and the list stored back.
void BM_ManagerStoreOf1000(benchmark::State& state)
{
    ControlRig rig;
    int n = 0;
    for (auto _ : state) {
        auto list = rig.manager->mappings().noteMappings();
        list[500].note = quint8(60 + (++n % 2));
        rig.manager->setNoteMappings(std::move(list));
    }
}

BENCHMARK(BM_ManagerStoreOf1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MIDITabBuildOver1000Mappings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MIDITabLaterRowsTurn)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MIDIRowKeystrokeOf1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimecodeReadoutRedraw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WatchfolderRedrawOf50Cards)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // QApplication must exist before any widget is built, and it is created before
    // benchmark::Initialize so that Qt removes its own options from argc and argv first.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
