#pragma once
// The application as main() builds it (app::Application and the windows of
// program::MainWindowAssembly) for tests of what an operator meets: a returning
// operator (the welcome sheet stays away), the main window shown and
// active, cues added through the application's own cue adder. The test
// harness stays on: alerts are declined unseen and the defaults are
// temporary. Main thread only.

#include "app/Application.h"
#include "model/PlaylistItem.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutStateMachine.h"
#include "program/MainWindowAssembly.h"
#include "project/CueAdder.h"
#include "support/TestSupport.h"
#include "ui/monitors/TakeButton.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace tv::test {

// Starting, decoding and the first GPU frames on a loaded machine.
inline constexpr std::chrono::seconds kAppDeadline = kApplicationStartDeadline;

class RunningApplication {
public:
    RunningApplication() : windows_(application_) {}

    // Shows the main window at `size` and waits until it is active.
    void show(QSize size = {1280, 800})
    {
        window().resize(size);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        activate();
    }

    void activate()
    {
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window())) << "the main window did not become active";
    }

    // Adds a cue for each file as an import does and waits until the list
    // holds them all.
    void addCues(const QStringList& paths)
    {
        project::CueAddHost* host = application_.cueAdds();
        ASSERT_NE(host, nullptr);
        const std::size_t before = hub().items().size();
        for (const QString& path : paths)
            project::CueAdder(*host).addCue(QUrl::fromLocalFile(path));
        ASSERT_TRUE(waitUntil([&] { return hub().items().size() == before + std::size_t(paths.size()); }, kAppDeadline))
            << hub().items().size() << " cues";
    }

    // Clicks GO once it takes a click (the selection reaches it on a
    // later turn).
    void pressGo()
    {
        auto* go = window().findChild<ui::TakeButton*>();
        ASSERT_NE(go, nullptr);
        ASSERT_TRUE(waitUntil([&] { return go->isVisible() && go->isTakeEnabled(); }, kAppDeadline))
            << "GO stays disabled";
        QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());
    }

    // The visible widget of type T whose accessible name is `name`.
    template <typename T = QAbstractButton>
    T* visibleNamed(const QString& name) const
    {
        for (T* widget : window().findChildren<T*>()) {
            if (widget->isVisible() && widget->accessibleName() == name)
                return widget;
        }
        return nullptr;
    }

    app::Application& application() { return application_; }
    playout::PlaylistManager& hub() { return application_.playlistManager(); }
    ui::MainWindow& window() const { return windows_.window(); }
    program::MainWindowAssembly& windows() { return windows_; }

private:
    // Before the windows are made: a returning operator, whom the welcome
    // sheet leaves alone.
    struct ReturningOperator {
        ReturningOperator()
        {
            EXPECT_TRUE(platform::UserDefaults::standard().setBool(QStringLiteral("hasCompletedFirstRun"), true).ok());
        }
    };

    ReturningOperator returning_;
    app::Application application_{ui::makeShellPresenters()};
    program::MainWindowAssembly windows_;
};

// What the show keys change, taken at one moment.
struct ShowState {
    std::optional<QUuid> selected;
    std::optional<QUuid> onAir;
    bool previewPlaying = false;
    bool endingAll = false;
    std::uint64_t transportCommands = 0;

    static ShowState of(playout::PlaylistManager& hub)
    {
        ShowState state;
        if (const auto& cue = hub.selectedItem())
            state.selected = cue->id;
        if (const auto cue = hub.activeProgramItem())
            state.onAir = cue->id;
        state.previewPlaying = hub.playbackEngine().isPreviewPlaying();
        state.endingAll = hub.playoutStateMachine().isEndingAll();
        state.transportCommands = hub.playbackEngine().transportCommandCount();
        return state;
    }

    friend bool operator==(const ShowState&, const ShowState&) = default;

    friend std::ostream& operator<<(std::ostream& out, const ShowState& s)
    {
        const auto id = [](const std::optional<QUuid>& cue) {
            return cue ? cue->toString(QUuid::WithoutBraces).left(8).toStdString() : std::string("none");
        };
        return out << "{selected " << id(s.selected) << ", on air " << id(s.onAir) << ", preview "
                   << (s.previewPlaying ? "playing" : "paused") << (s.endingAll ? ", ending all" : "")
                   << ", transport commands " << s.transportCommands << "}";
    }
};

}  // namespace tv::test
