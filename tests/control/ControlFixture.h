/*
 * Builds the system under test lazily. The first call to manager() creates the
 * ExternalControlManager from the fixture's defaults, scheduler, error manager and show, and gives
 * it new fake engines whose raw pointers stay in midi and ltc. compositorModel() builds a model
 * from the rig on first use and attaches it to that manager. send() feeds OSC messages into the
 * manager, advance() moves the scheduler's time, and takeCalls() drains the show's record.
 */
#pragma once
// An external-control manager on the recording show, the fake MIDI and LTC
// engines, the manual scheduler, temporary defaults (feedback off unless a
// test turns it on) and an isolated error manager; a stage compositor
// model on the compositor tests' fakes.

#include "RecordingShow.h"

#include "compositor/StageCompositorFakes.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCFeedbackManager.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tv::control::test {

class ControlFixture : public ::testing::Test {
protected:
    // Runs before any manager exists, so the manager built later reads feedback as off; the result
    // of the write is discarded.
    ControlFixture() { (void)defaults->setBool(QString::fromLatin1(OSCFeedbackManager::kEnabledKey), false); }

    ExternalControlManager& manager()
    {
        if (!manager_) {
            auto midiEngine = std::make_unique<FakeMIDIEngine>();
            auto ltcEngine = std::make_unique<FakeLTCEngine>();
            // The manager owns the engines, so these pointers live as long as manager_; they stay
            // null until manager() has run once.
            midi = midiEngine.get();
            ltc = ltcEngine.get();
            ExternalControlManager::Options options;
            options.defaults = defaults.get();
            options.scheduler = &scheduler;
            options.errors = &errors.manager();
            options.show = &show;
            options.engines.midi = std::move(midiEngine);
            options.engines.ltc = std::move(ltcEngine);
            // Captures this and reads the field on each call, so a test may change wallClock after
            // the manager is built.
            options.wallClock = [this] { return wallClock; };
            manager_ = std::make_unique<ExternalControlManager>(std::move(options));
        }
        return *manager_;
    }
    // The timeline is used only on the first call; later calls return the existing model and
    // ignore it.
    compositor::StageCompositorViewModel& compositorModel(model::CompositionTimeline timeline = {})
    {
        if (!model_) {
            model_ = rig.make(std::move(timeline));
            manager().setCompositor(model_.get());
        }
        return *model_;
    }
    void send(const QString& address, std::vector<OSCArgument> arguments = {})
    {
        manager().handleOSCMessage(address, arguments);
    }
    void advance(double seconds)
    {
        // 0.25 seconds, for example, becomes 250000000 nanoseconds; duration_cast truncates
        // anything below a nanosecond.
        scheduler.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }
    QStringList takeCalls() { return std::exchange(show.calls, {}); }

    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::ManualStepScheduler scheduler;
    tv::test::IsolatedErrorManager errors;
    RecordingShow show;
    FakeMIDIEngine* midi = nullptr;
    FakeLTCEngine* ltc = nullptr;
    double wallClock = 1.7e9;
    compositor::editing_test::CompositorRig rig;

private:
    std::unique_ptr<compositor::StageCompositorViewModel> model_;
    // Declared last, so it is destroyed first, before the model, show, scheduler and defaults it
    // was given.
    std::unique_ptr<ExternalControlManager> manager_;
};

}  // namespace tv::control::test
