// A composition with an NDI layer whose source is absent, opened through
// the application's stage compositor, with the tests' fake NDI runtime as
// the NDI runtime: this program finds it beside itself (libndi.so, a link to
// the fake, in a folder of its own so that no other test program does). The
// interface never waits for the source search; once the source appears,
// the layer's input connects to it.

#include "devices/ndi/FakeNDIRuntimeLibrary.h"
#include "app/Application.h"
#include "compositor/StageCompositorViewModel.h"
#include "devices/ndi/NDIReceiveLibrary.h"
#include "model/CompositionProjectData.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/PlaylistItem.h"
#include "playout/PlaylistManager.h"
#include "support/TestSupport.h"
#include "ui/shell/ShellPresenterWidgets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

constexpr char kAbsentSource[] = "STUDIO CAM (ABSENT)";
// Generous: a worker may wait long for a CPU on a loaded machine; each wait
// ends as soon as its condition holds.
constexpr std::chrono::seconds kPatience{60};

model::CompositionProjectData compositionWithNDILayer()
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.source = model::PlaylistItem(QUrl(u"ndi://camera"_s), u"Camera"_s, model::MediaType::ndiInput);
    layer.source.liveSourceName = QString::fromLatin1(kAbsentSource);
    layer.timelineIn = 0.0;
    layer.timelineOut = 10.0;
    model::CompositionTrack track;
    track.id = QUuid::createUuid();
    track.layers.push_back(layer);
    model::CompositionProjectData document;
    document.timeline.id = QUuid::createUuid();
    document.timeline.name = u"Live"_s;
    document.timeline.tracks.push_back(track);
    return document;
}

// Regression: opening froze the interface while the NDI finder waited for
// the absent source (1.5 s per source on the real runtime).
TEST(NDILayerOnApplication, OpeningACompositionWhoseSourceIsAbsentNeverWaitsForTheSearch)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    test::FakeNDIRuntimeLibrary fake;
    test::FakeNDIRuntimeState& runtime = fake.state();
    {
        const std::lock_guard guard(runtime.mutex);
        // As the runtime's: until a source shows; longer than its time-out,
        // so that the search outlasts a slow test.
        runtime.finderWaits = true;
        runtime.finderWaitLimitMs = 30000;
    }
    Application application{ui::makeShellPresenters()};
    ASSERT_TRUE(devices::NDIReceiveLibrary::shared().isLoaded()) << "the program did not find the runtime beside it";

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"live.tsvqc"_s);
    {
        const model::Result<QJsonObject> json = compositionWithNDILayer().toJson();
        ASSERT_TRUE(json);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(*json).toJson());
    }
    compositor::StageCompositorViewModel* compositor = application.stageCompositor();
    ASSERT_NE(compositor, nullptr);
    const QUrl url = QUrl::fromLocalFile(path);
    compositor->openComposition(url);
    ASSERT_TRUE(tv::test::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return compositor->currentCompositionURL() == url;
        },
        kPatience));

    // The composition is open while the search for its source goes on, on a
    // thread that is not the interface's.
    const auto searching = [&] {
        const std::lock_guard guard(runtime.mutex);
        return runtime.findersWaiting == 1;
    };
    EXPECT_TRUE(tv::test::waitUntil(searching, kPatience)) << "the search was over before the interface got back";
    {
        const std::lock_guard guard(runtime.mutex);
        ASSERT_FALSE(runtime.finderWaitThreads.empty());
        EXPECT_EQ(std::count(runtime.finderWaitThreads.cbegin(), runtime.finderWaitThreads.cend(),
                             std::this_thread::get_id()),
                  0)
            << "the interface's thread waited for the finder";
        // The source shows up: the waiting search finds it.
        runtime.sources = {{kAbsentSource, "10.0.0.9:5961"}};
    }
    runtime.sourcesChanged.notify_all();
    EXPECT_TRUE(tv::test::waitUntil(
        [&] {
            const std::lock_guard guard(runtime.mutex);
            return std::find(runtime.receiverSources.cbegin(), runtime.receiverSources.cend(),
                             std::string(kAbsentSource)) != runtime.receiverSources.cend();
        },
        kPatience))
        << "the layer's input never connected to the source";
    application.playlistManager().prepareForTermination();
}

}  // namespace
}  // namespace tv::app
