// File work that must not hold the main thread, and clip times the
// timeline can show, on the application's own wiring: a folder dropped on
// the cue list is listed off the main thread while the list stays usable;
// the media browser's Files tab goes at once while its folder scan waits;
// every way of giving the stage compositor a time keeps the composition's
// clips, keyframes and markers within what the timeline represents.

#include "ApplicationWindows.h"

#include "compositor/StageCompositorViewModel.h"
#include "compositor/TimelineEdits.h"
#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"
#include "platform/PoolSerialQueue.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "support/TestSupport.h"
#include "ui/compositor/browser/CompositorLocalFilesBrowserView.h"
#include "ui/compositor/browser/CompositorMediaBrowserView.h"
#include "ui/monitors/MonitorsView.h"
#include "ui/playlist/PlaylistView.h"

#include <QDir>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

using tv::test::kApplicationStartDeadline;
using tv::test::waitUntil;

// Holds every thread of a pool until released, so that work given to the
// pool waits as a slow disk would hold it.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool) : state_(std::make_shared<State>())
    {
        const int threads = pool.maxThreadCount();
        for (int i = 0; i < threads; ++i) {
            pool.start([state = state_] {
                std::unique_lock lock(state->mutex);
                ++state->holding;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->released; });
            });
        }
        std::unique_lock lock(state_->mutex);
        state_->changed.wait(lock, [&] { return state_->holding == threads; });
    }
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;

    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int holding = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_;  // shared with the holding tasks
};

// A dropped folder was listed for its image sequences on the main thread,
// in the turn of the drop: a large folder or a slow disk held the window.
TEST(FileWorkOnApplication, AFolderDroppedOnTheCueListIsListedOffTheMainThread)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::TempFolder folder;
    QImage frame(4, 4, QImage::Format_RGB32);
    frame.fill(Qt::red);
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"shots"_s));
    for (int i = 1; i <= 5; ++i)
        ASSERT_TRUE(frame.save(folder.filePath(u"shots/shot_%1.png"_s.arg(i, 4, 10, QChar(u'0')))));

    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    playout::PlaylistManager& hub = app.hub();
    const model::PlaylistItem waiting(QUrl(), u"Hold"_s, model::MediaType::wait);
    hub.playbackController().setPlaylistItems({waiting}, u"Add Cues"_s);
    auto* playlist = app.window().findChild<PlaylistView*>();
    ASSERT_NE(playlist, nullptr);
    QListView& list = *playlist->listView();
    ASSERT_TRUE(waitUntil([&] { return list.model()->rowCount() == 1; }));

    std::optional<HeldPool> held;
    held.emplace(platform::PoolSerialQueue::fileWorkPool());
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.filePath(u"shots"_s))});
    const QPoint at = list.viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list.viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(list.viewport(), &drop);
    // The drop's turns pass while the listing waits; the list answers clicks.
    tv::test::pumpEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(hub.items().size(), 1u) << "the folder was listed on the main thread";
    const QRect row = list.visualRect(list.model()->index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_TRUE(waitUntil([&] { return hub.selectedItem() && hub.selectedItem()->name == u"Hold"_s; }))
        << "the cue list took no click while the folder was listed";

    held->release();
    ASSERT_TRUE(waitUntil([&] { return hub.items().size() == 2; }, kApplicationStartDeadline));
    EXPECT_EQ(hub.items()[1].mediaType, model::MediaType::imageSequence);
    held.reset();
}

// The media browser in compositor mode, once shown.
CompositorMediaBrowserView* shownMediaBrowser(MainWindow& window)
{
    auto* strip = qobject_cast<MonitorsView*>(window.slotPanel(MainWindow::Slot::monitors));
    auto* browser = strip ? qobject_cast<CompositorMediaBrowserView*>(strip->mediaBrowser()) : nullptr;
    return browser && browser->isVisible() ? browser : nullptr;
}

// Switching the media browser's tab or leaving the compositor waited for
// the Files tab's folder scan: a folder on a mount that does not answer
// froze the interface.
TEST(FileWorkOnApplication, TheFilesTabGoesAtOnceWhileItsFolderScanWaits)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    ASSERT_TRUE(app.show({1280, 720}));
    std::optional<HeldPool> held;
    held.emplace(platform::PoolSerialQueue::fileWorkPool());
    app.hub().setIsCompositorMode(true);
    CompositorMediaBrowserView* browser = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (browser = shownMediaBrowser(app.window())) != nullptr; },
                          kApplicationStartDeadline));
    ASSERT_EQ(browser->selectedTab(), MediaBrowserTab::files);
    QPointer<CompositorLocalFilesBrowserView> files = qobject_cast<CompositorLocalFilesBrowserView*>(browser->tabView());
    ASSERT_FALSE(files.isNull());
    EXPECT_TRUE(files->browser().isLoading()) << "the folder is being read";

    // Another tab: the Files tab goes in the click's turn, its scan still waiting.
    QTest::mouseClick(browser->findChild<QToolButton*>(u"tab:Live Capture"_s), Qt::LeftButton);
    EXPECT_EQ(browser->selectedTab(), MediaBrowserTab::capture);
    EXPECT_TRUE(files.isNull());
    // Back on Files, and out of the compositor, with a scan waiting again.
    QTest::mouseClick(browser->findChild<QToolButton*>(u"tab:Files"_s), Qt::LeftButton);
    files = qobject_cast<CompositorLocalFilesBrowserView*>(browser->tabView());
    ASSERT_FALSE(files.isNull());
    QPointer<CompositorMediaBrowserView> leaving(browser);
    app.hub().setIsCompositorMode(false);
    EXPECT_TRUE(waitUntil([&] { return leaving.isNull() && files.isNull(); })) << "the browser stayed";

    // The scans left behind end on their own; a new browser lists its folder.
    held->release();
    app.hub().setIsCompositorMode(true);
    ASSERT_TRUE(waitUntil([&] { return (browser = shownMediaBrowser(app.window())) != nullptr; },
                          kApplicationStartDeadline));
    files = qobject_cast<CompositorLocalFilesBrowserView*>(browser->tabView());
    ASSERT_FALSE(files.isNull());
    EXPECT_TRUE(waitUntil([&] { return files && !files->browser().isLoading(); }, kApplicationStartDeadline));
    app.hub().setIsCompositorMode(false);
    held.reset();
}

// A time far past anything a show lasts.
constexpr double kHuge = 1e300;

// trimLayerOut(1e300) and its kind were stored as given: the composition
// then lasted longer than the timeline can show or play.
TEST(FileWorkOnApplication, EveryClipTimeStaysWithinWhatTheTimelineRepresents)
{
    if (!tv::test::ApplicationWindows::hasDisplay())
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    tv::test::ApplicationWindows app;
    compositor::StageCompositorViewModel* model = app.services().stageCompositor();
    ASSERT_NE(model, nullptr);
    constexpr double kLatest = compositor::kLatestTimelineTime;
    const model::PlaylistItem bars(QUrl(), u"Bars"_s, model::MediaType::generator);
    struct Case {
        const char* what;
        std::function<void(compositor::StageCompositorViewModel&, const QUuid& layer, const QUuid& track)> give;
    };
    const Case cases[] = {
        {"trim out", [](auto& m, const QUuid& layer, const QUuid&) {
             m.performEdit(u"Trim Layer Out"_s, std::nullopt, [&] { m.trimLayerOut(layer, false, kHuge); });
         }},
        {"trim in", [](auto& m, const QUuid& layer, const QUuid&) {
             m.performEdit(u"Trim Layer In"_s, std::nullopt, [&] { m.trimLayerIn(layer, false, kHuge); });
         }},
        {"move to a track", [](auto& m, const QUuid& layer, const QUuid& track) {
             m.performEdit(u"Move Layer to Track"_s, std::nullopt,
                           [&] { m.moveLayerToTrack(layer, track, kHuge, false); });
         }},
        {"group drag", [](auto& m, const QUuid& layer, const QUuid&) {
             m.selectLayer(layer, false);
             m.dragSelectedLayers({{layer, 0.0}}, layer, false, kHuge);
         }},
        {"a field of the clip", [](auto& m, const QUuid& layer, const QUuid&) {
             m.editLayer(layer, [](model::Layer& l) {
                 l.timelineOut = kHuge;
                 l.fadeOutDuration = kHuge;
                 l.source.outPoint = kHuge;
             });
         }},
        {"a document", [](auto& m, const QUuid&, const QUuid&) {
             model::CompositionTimeline opened = m.timeline();
             auto& layer = opened.tracks.front().layers[0];
             layer.timelineIn = kHuge;
             layer.timelineOut = kHuge;
             model::CompositionMarker marker;
             marker.id = QUuid::createUuid();
             marker.time = kHuge;
             opened.markers.push_back(marker);
             m.setTimeline(std::move(opened));
         }},
        {"a marker", [](auto& m, const QUuid&, const QUuid&) {
             model::CompositionMarker marker;
             marker.id = QUuid::createUuid();
             marker.time = kHuge;
             m.insertMarker(marker);
         }},
    };
    for (const Case& c : cases) {
        model->setTimeline(model::CompositionTimeline());
        const QUuid track = model->addTrack(u"Track 1"_s);
        const std::optional<QUuid> layer = model->addLayerFromBrowser(bars, track, false, 5.0);
        ASSERT_TRUE(layer.has_value()) << c.what;
        c.give(*model, *layer, track);
        const model::CompositionTimeline& timeline = model->timeline();
        bool anyLayer = false;
        for (const auto& t : timeline.tracks) {
            for (const model::Layer& l : t.layers) {
                anyLayer = true;
                EXPECT_GE(l.timelineIn, 0.0) << c.what;
                EXPECT_LT(l.timelineIn, l.timelineOut) << c.what;
                EXPECT_LE(l.timelineOut, kLatest) << c.what;
                EXPECT_LE(l.fadeOutDuration, kLatest) << c.what;
                EXPECT_LE(l.source.outPoint.value_or(0), kLatest) << c.what;
            }
        }
        EXPECT_TRUE(anyLayer) << c.what;
        for (const model::CompositionMarker& marker : timeline.markers)
            EXPECT_LE(marker.time, kLatest) << c.what;
        EXPECT_LE(timeline.duration(), kLatest) << c.what;
    }
}

}  // namespace
}  // namespace tv::ui
