// A cue that plays on one output by itself, made through the interface on
// the windows main() builds: a clip added to a canvas of two outputs, its
// output picked in the cue inspector, then GO. The cue plays on the second
// output alone, its frames reach the frame bus for that output, the program
// buffers stay empty, and the choice is one undo step.

#include "app/Application.h"
#include "media/FrameBus.h"
#include "model/CanvasDisplayConfig.h"
#include "output/OutputRoutingManager.h"
#include "platform/UndoManager.h"
#include "platform/UserDefaults.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "program/MainWindowAssembly.h"
#include "project/ProjectFileManager.h"
#include "support/TestSupport.h"
#include "ui/common/LazyComboBox.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using tv::test::waitUntil;

constexpr std::chrono::seconds kSingleOutputCueDeadline = tv::test::kApplicationStartDeadline;

template <typename T>
T* visibleNamed(QWidget& root, const QString& accessibleName)
{
    for (T* widget : root.findChildren<T*>()) {
        if (widget->isVisible() && widget->accessibleName() == accessibleName)
            return widget;
    }
    return nullptr;
}

// Opens the picker with a click and clicks the entry `text`.
void pickWithMouse(QComboBox& box, const QString& text)
{
    QTest::mouseClick(&box, Qt::LeftButton, {}, box.rect().center());
    QAbstractItemView& list = *box.view();
    ASSERT_TRUE(waitUntil([&] { return list.isVisible(); })) << "the list did not open";
    const int row = box.findText(text);
    ASSERT_GE(row, 0) << text.toStdString() << " is not offered";
    const QModelIndex entry = list.model()->index(row, box.modelColumn(), box.rootModelIndex());
    list.scrollTo(entry);
    // The list ignores a release within a double-click time of its opening.
    ASSERT_TRUE(waitUntil([&] {
        if (list.isVisible())
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(entry).center());
        return !list.isVisible();
    })) << "the list stayed open";
    // A list closed by something else (another program's popup taking the
    // display's pointer and keyboard) leaves the choice untaken.
    ASSERT_EQ(box.currentText(), text) << "the list closed without taking the choice";
}

TEST(SingleOutputCueOnApplication, ACuePutOnTheSecondOutputInTheInspectorPlaysThereAloneOnGo)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    app::Application application{ui::makeShellPresenters()};
    program::MainWindowAssembly windows(application);
    MainWindow& window = windows.window();
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    playout::PlaylistManager& hub = application.playlistManager();

    model::CanvasDisplayConfig second;
    second.name = u"Side Screen"_s;
    application.routingManager()->setCanvasDisplays({model::CanvasDisplayConfig{}, second});
    const QString clip = tv::test::fixtureFolder() + u"/player/video_only_10fps.mp4"_s;
    application.projectFiles()->addCue(QUrl::fromLocalFile(clip));
    ASSERT_TRUE(waitUntil([&] { return hub.items().size() == 1; }, kSingleOutputCueDeadline)) << "the clip was not added";
    const model::PlaylistItem added = hub.items().front();
    ASSERT_EQ(added.targetOutputIndex, -1) << "a new cue plays through the program mix";
    hub.playbackController().selectItem(added);

    auto* picker = visibleNamed<LazyComboBox>(window, u"Target Output"_s);
    ASSERT_NE(picker, nullptr) << "the inspector offers no target output";
    // The inspector takes up the selection on its next redraw.
    ASSERT_TRUE(waitUntil([&] {
        return picker->isEnabled() && picker->currentText() == QLatin1StringView(inspector::kProgramOutputTitle);
    }));
    pickWithMouse(*picker, u"Side Screen"_s);
    ASSERT_EQ(hub.items().front().targetOutputIndex, 1);
    // The history names a step when its event-loop turn ends.
    EXPECT_TRUE(waitUntil([&] { return !hub.undoStack().isEmpty() && hub.undoStack().back() == u"Edit Target Output"_s; }))
        << hub.undoStack().join(u", "_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return picker->currentText() == u"Side Screen"_s; }));

    const media::ProgramLayerID sideScreen = media::ProgramLayerID::independent(1);
    const auto before = media::FrameBus::shared().latestFrame(sideScreen);
    QWidget* go = visibleNamed<QWidget>(window, u"GO"_s);
    ASSERT_NE(go, nullptr);
    ASSERT_TRUE(waitUntil([&] { return go->isEnabled(); }));
    QTest::mouseClick(go, Qt::LeftButton, {}, go->rect().center());

    playout::PlaybackEngine& engine = hub.playbackEngine();
    ASSERT_EQ(engine.activeItemsByOutput().count(1), 1U) << "GO did not put the cue on the second output";
    EXPECT_EQ(engine.activeItemsByOutput().at(1).id, added.id);
    EXPECT_FALSE(engine.currentProgramItem(model::ActiveBuffer::a).has_value()) << "it went through the program";
    EXPECT_FALSE(engine.currentProgramItem(model::ActiveBuffer::b).has_value()) << "it went through the program";
    std::optional<media::MasterVideoFrame> latest;
    ASSERT_TRUE(waitUntil(
        [&] {
            latest = media::FrameBus::shared().latestFrame(sideScreen);
            return latest && (!before || latest->timestamp() != before->timestamp());
        },
        kSingleOutputCueDeadline))
        << "no frame of the cue reached the second output";
    // An output without a size of its own gets the standard one.
    EXPECT_EQ(latest->width(), 1920);
    EXPECT_EQ(latest->height(), 1080);
}

}  // namespace
}  // namespace tv::ui
