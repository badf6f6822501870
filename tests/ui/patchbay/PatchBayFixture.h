/*
 * Builds on the playout fixture so that each patch bay test runs against a real routing manager
 * and patcher with fake screens, windows and mode switching. SetUp first swaps the hub's
 * output-window maker for one that bumps the fixture's open and close counters. It then gives the
 * routing manager and the patcher the same ManualStepScheduler, so delayed steps such as a window
 * reopen run only when a test advances it. TearDown drops the patcher before the hub is destroyed,
 * and output(i) reads the routing's outputs back for checks.
 */
#pragma once
// The patch bay's test bench: a hub whose output windows count their opens
// and closes, a routing manager on a temporary store with a manual step
// scheduler, two listed screens (the primary "Main" and a 2560 x 1440
// "Projector" numbered 22), a recording display-mode switcher and the
// patcher over them all. Main thread.

#include "output/OutputRoutingManager.h"
#include "platform/DisplayModeSwitcher.h"
#include "platform/UserDefaults.h"
#include "playout/OutputWindows.h"
#include "playout/PlayoutFixture.h"
#include "support/ManualStepScheduler.h"
#include "ui/patchbay/OutputPatcher.h"

namespace tv::ui::test {

class ListedScreens final : public output::ScreenProvider {
public:
    QList<output::ScreenInfo> list;
    // The screens reported are exactly what the test put in list.
    QList<output::ScreenInfo> screens() const override { return list; }
};

class CountingOutputWindows final : public playout::OutputWindows {
public:
    // Holds the fixture's counters by reference, so the fixture's opens and closes change as the
    // hub opens and closes its windows.
    CountingOutputWindows(playout::PlaylistManager& hub, int& opens, int& closes)
        : hub_(hub), opens_(opens), closes_(closes)
    {
    }
    void openOutputWindows() override
    {
        ++opens_;
        // Also sets the hub's project-output flag, so isProjectOutputActive follows the last open
        // or close.
        hub_.setIsProjectOutputActive(true);
    }
    void closeAllWindows() override
    {
        ++closes_;
        hub_.setIsProjectOutputActive(false);
    }

private:
    playout::PlaylistManager& hub_;
    int& opens_;
    int& closes_;
};

class RecordingModeSwitcher final : public platform::DisplayModeSwitcher {
public:
    QList<platform::DisplayMode> modes;
    // Every configureAndComplete call is recorded, refused ones included, as the display number
    // and the mode asked for.
    QList<std::pair<quint32, platform::DisplayMode>> configured;
    bool refuses = false;  // the system refuses every mode
    QString reason;        // why the session cannot switch; empty: it can
    QList<platform::DisplayMode> allModes(quint32 /*display*/) const override { return modes; }
    // Always succeeds, so only refuses and reason steer an outcome.
    bool beginConfiguration() override { return true; }
    bool configureAndComplete(quint32 display, const platform::DisplayMode& mode) override
    {
        configured.append({display, mode});
        return !refuses;
    }
    QString unavailableReason() const override { return reason; }
};

inline output::ScreenInfo screen(const char* name, quint32 number, QSize size)
{
    // Places the screen at the origin with the given size, which the patcher copies to an output
    // patched to it.
    output::ScreenInfo info;
    info.displayName = QString::fromLatin1(name);
    info.displayNumber = number;
    info.geometry = QRect(QPoint(0, 0), size);
    return info;
}

class PatchBayFixture : public playout::test::PlayoutFixture {
protected:
    void SetUp() override
    {
        // The hub's output windows become CountingOutputWindows tied to this fixture's counters.
        adjustServices = [this](playout::PlayoutServices& s) {
            s.make.outputWindows = [this](playout::PlaylistManager& hub) {
                return std::make_unique<CountingOutputWindows>(hub, opens, closes);
            };
        };
        output::OutputRoutingManager::Options options;
        options.defaults = store.get();
        options.errorManager = &errors.manager();
        options.scheduler = &steps;
        routing = std::make_unique<output::OutputRoutingManager>(options);
        screens.list = {screen("Main", 11, {1920, 1080}), screen("Projector", 22, {2560, 1440})};
        OutputPatcher::Options patcherOptions;
        patcherOptions.screens = &screens;
        patcherOptions.scheduler = &steps;
        patcherOptions.modes = &modes;
        // No SDI card: sdiAvailable always answers false.
        patcherOptions.sdiAvailable = [] { return false; };
        patcher = std::make_unique<OutputPatcher>(*routing, &hub(), patcherOptions);
    }
    void TearDown() override
    {
        // The patcher was given the hub's address, so it goes before the hub.
        patcher.reset();
        destroyHub();
    }
    void addOutputs(int count)
    {
        for (int i = 0; i < count; ++i)
            routing->appendCanvasDisplay();
    }
    // i must be below the number of outputs; the list is indexed without a check.
    const model::CanvasDisplayConfig& output(qint64 i) { return routing->canvasDisplays()[i]; }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler steps;
    ListedScreens screens;
    RecordingModeSwitcher modes;
    std::unique_ptr<output::OutputRoutingManager> routing;
    std::unique_ptr<OutputPatcher> patcher;
    int opens = 0;
    int closes = 0;
};

}  // namespace tv::ui::test
