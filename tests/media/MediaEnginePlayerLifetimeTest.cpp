// Where players and what they own go when their last reference goes on a
// worker thread: on the main thread, even when the main thread never runs
// the release it was handed, and without reaching an engine that has gone
// in the meantime.

#include "audio/MasterAudioEngine.h"
#include "media/MediaEnginePlayer.h"
#include "media/ReleaseOnMainThread.h"
#include "platform/ManualTickSource.h"
#include "platform/NullAudioBackend.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using tv::media::MediaEnginePlayer;
using tv::media::ReleaseOnMainThread;

struct Tracked {
    int* destroyed = nullptr;
    bool* onMainThread = nullptr;
    ~Tracked()
    {
        ++*destroyed;
        *onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

// Drops `object` on a thread of its own and returns when it has.
template <typename T>
void releaseOnWorker(std::shared_ptr<T> object)
{
    std::thread worker([held = std::move(object)]() mutable { held.reset(); });
    worker.join();
}

TEST(ReleaseOnMainThread, AReleaseFromAWorkerDestroysTheObjectOnTheMainThreadRunOrDropped)
{
    struct Case {
        const char* name;
        bool mainThreadRunsIt;  // else the application goes down with the release queued
    };
    for (const Case c : {Case{"run", true}, Case{"dropped", false}}) {
        SCOPED_TRACE(c.name);
        int destroyed = 0;
        bool onMainThread = false;
        releaseOnWorker(std::shared_ptr<Tracked>(new Tracked{&destroyed, &onMainThread}, ReleaseOnMainThread<Tracked>{}));
        EXPECT_EQ(destroyed, 0);  // handed to the main thread
        if (c.mainThreadRunsIt)
            tv::test::pumpEvents();
        else
            QCoreApplication::removePostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        EXPECT_EQ(destroyed, 1) << "a release handed to the main thread leaked its object";
        EXPECT_TRUE(onMainThread);
    }
}

TEST(MediaEnginePlayerLifetime, PlayerWhoseLastReferenceGoesAfterItsEngineNeverReachesTheEngine)
{
    tv::test::IsolatedErrorManager errors;
    tv::platform::NullAudioBackend::Options backendOptions;
    backendOptions.clocking = tv::platform::NullAudioBackend::Clocking::manual;
    tv::platform::NullAudioBackend backend(backendOptions);
    tv::audio::MasterAudioEngine::Options engineOptions;
    engineOptions.errorManager = &errors.manager();
    engineOptions.deviceListPollInterval = std::chrono::milliseconds(0);
    auto engine = std::make_unique<tv::audio::MasterAudioEngine>(backend, engineOptions);

    MediaEnginePlayer::Options options;
    options.audioEngine = engine.get();
    options.tickSource = std::make_shared<tv::platform::ManualTickSource>();
    options.errorManager = &errors.manager();
    auto player = MediaEnginePlayer::create(std::move(options));
    QPointer<MediaEnginePlayer> watched(player.get());
    // A pool task held the last reference: the player goes on the main
    // thread's next turn, which comes after the engine has gone.
    releaseOnWorker(std::move(player));
    ASSERT_FALSE(watched.isNull());
    engine.reset();
    tv::test::pumpEvents();
    EXPECT_TRUE(watched.isNull());
}

}  // namespace
