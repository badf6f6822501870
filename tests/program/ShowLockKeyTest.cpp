// Ctrl+L locks and unlocks Show Mode in the running application: the key of
// the SHOW LOCK button, pressed through the window system, whatever has the
// focus in the main window.

#include "program/RunningApplication.h"

#include "ui/playlist/PlaylistView.h"

#include <QListView>
#include <QWindow>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

using tv::test::kAppDeadline;
using tv::test::waitUntil;

// Ctrl+L did nothing: no menu entry and no button carried it.
TEST(ShowLockKey, CtrlLTogglesTheShowModeLockFromTheMainWindow)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::RunningApplication running;
    running.show();
    running.addCues({tv::test::fixtureFolder() + u"/audio_cover.png"_s});
    playout::PlaylistManager& hub = running.hub();
    auto* playlist = running.window().findChild<ui::PlaylistView*>();
    ASSERT_NE(playlist, nullptr);

    // Once with the cue list focused, once with nothing in particular.
    QWidget* focuses[] = {playlist->listView(), &running.window()};
    for (QWidget* focus : focuses) {
        running.activate();
        focus->setFocus(Qt::OtherFocusReason);
        const bool before = hub.isShowModeLocked();
        QTest::keyClick(running.window().windowHandle(), Qt::Key_L, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return hub.isShowModeLocked() != before; }, kAppDeadline))
            << "Ctrl+L left the lock " << (before ? "on" : "off");
        // The button takes the new state on its own turn of the loop.
        EXPECT_TRUE(waitUntil([&] {
            return running.visibleNamed<QWidget>(hub.isShowModeLocked() ? u"SHOW LOCKED"_s : u"SHOW LOCK"_s) != nullptr;
        })) << "the button follows the lock";
    }
    EXPECT_FALSE(hub.isShowModeLocked()) << "a second Ctrl+L unlocks";
}

}  // namespace
}  // namespace tv::app
