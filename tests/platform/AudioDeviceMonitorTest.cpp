/*
 * Tests AudioDeviceMonitor, which polls an AudioDeviceListSource on a timer and calls its
 * listeners on the main thread when the device list changes. FakeDeviceListSource is read from the
 * monitor's thread and changed from the test's, so all of its state sits behind one mutex. It also
 * counts reads, so a test can see whether polling runs. Each listener is registered with a QObject
 * context. The tests cover change detection, refused registrations, removal, a destroyed context,
 * a failed read taken as an empty list, and polling stopping once nobody listens.
 */
#include "platform/AudioDeviceMonitor.h"

#include "platform/AudioDeviceId.h"

#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

using namespace tv::platform;
using namespace std::chrono_literals;

namespace {

// A device list the test changes at will; read from the monitor's thread.
class FakeDeviceListSource final : public AudioDeviceListSource {
public:
    // Counts every read, failed or not; a set failure wins over the stored list.
    tv::model::Result<AudioDeviceList> devices() override
    {
        const std::lock_guard lock(mutex_);
        ++reads_;
        if (failure_)
            return tv::model::fail(*failure_);
        return devices_;
    }

    // Builds two-channel devices on the fake API and gives them ids before taking the lock. It
    // then swaps the new list in and clears any failure, so the next read succeeds.
    void setNames(const std::vector<QString>& names)
    {
        AudioDeviceList devices;
        for (const QString& name : names) {
            AudioDeviceInfo info;
            info.apiName = QStringLiteral("fake");
            info.name = name;
            info.outputChannels = 2;
            devices.push_back(info);
        }
        assignAudioDeviceIds(devices);
        const std::lock_guard lock(mutex_);
        devices_ = devices;
        failure_.reset();
    }

    // The failure stays until the next setNames.
    void setFailure(QString reason)
    {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(reason);
    }

    int reads()
    {
        const std::lock_guard lock(mutex_);
        return reads_;
    }

private:
    std::mutex mutex_;
    AudioDeviceList devices_;
    std::optional<QString> failure_;
    int reads_ = 0;
};

// What one listener heard, on the main thread.
struct Heard {
    // One entry per call, in order of arrival.
    std::vector<AudioDeviceList> lists;
    bool allOnMainThread = true;

    // The lambda captures this, so the Heard must outlive every call the monitor can still make.
    AudioDeviceMonitor::Listener listener()
    {
        return [this](const AudioDeviceList& devices) {
            lists.push_back(devices);
            // Latches to false: one call off the main thread is enough to fail the check.
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

std::vector<QString> namesOf(const AudioDeviceList& devices)
{
    std::vector<QString> names;
    for (const AudioDeviceInfo& info : devices)
        names.push_back(info.name);
    return names;
}

// Short enough that several polls happen within one of the test's waits.
constexpr std::chrono::milliseconds kFastPoll{20};

}  // namespace

TEST(AudioDeviceMonitor, TimerFindsADeviceThatComesAndGoes)
{
    FakeDeviceListSource source;
    source.setNames({QStringLiteral("Built-in")});
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard heard;
    // Registration reads the list once but does not pass it on: heard stays empty until the list
    // changes.
    auto id = monitor.addListener(&context, heard.listener());
    ASSERT_TRUE(id) << id.error().toStdString();

    source.setNames({QStringLiteral("Built-in"), QStringLiteral("USB Interface")});
    // The timer alone finds the new device; pollNow is not called.
    ASSERT_TRUE(tv::test::waitUntil([&] { return heard.lists.size() == 1; }));
    EXPECT_EQ(namesOf(heard.lists[0]), (std::vector<QString>{QStringLiteral("Built-in"), QStringLiteral("USB Interface")}));

    source.setNames({QStringLiteral("Built-in")});
    ASSERT_TRUE(tv::test::waitUntil([&] { return heard.lists.size() == 2; }));
    EXPECT_EQ(namesOf(heard.lists[1]), std::vector<QString>{QStringLiteral("Built-in")});
    EXPECT_TRUE(heard.allOnMainThread);
}

TEST(AudioDeviceMonitor, AnUnchangedListTellsNobody)
{
    FakeDeviceListSource source;
    source.setNames({QStringLiteral("Built-in")});
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard heard;
    ASSERT_TRUE(monitor.addListener(&context, heard.listener()));
    const int readsBefore = source.reads();
    // Waits for at least three timer polls of the same list and then polls by hand. It pumps
    // events afterwards, so any queued call would have run.
    ASSERT_TRUE(tv::test::waitUntil([&] { return source.reads() >= readsBefore + 3; }));  // the timer polls
    monitor.pollNow();
    tv::test::pumpEvents(20ms);
    EXPECT_TRUE(heard.lists.empty());
}

TEST(AudioDeviceMonitor, RegistrationFailsWhenTheListCannotBeRead)
{
    FakeDeviceListSource source;
    source.setFailure(QStringLiteral("the audio server is not running"));
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard heard;
    auto id = monitor.addListener(&context, heard.listener());
    ASSERT_FALSE(id);
    // The source's reason follows a fixed prefix.
    EXPECT_EQ(id.error(), QStringLiteral("Audio device monitoring is unavailable: the audio server is not running"));
}

TEST(AudioDeviceMonitor, RegistrationNeedsAListenerAndAContext)
{
    FakeDeviceListSource source;
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard heard;
    // A null context or an empty listener is refused.
    EXPECT_FALSE(monitor.addListener(nullptr, heard.listener()));
    EXPECT_FALSE(monitor.addListener(&context, {}));
}

TEST(AudioDeviceMonitor, ARemovedListenerHearsNothingMore)
{
    FakeDeviceListSource source;
    source.setNames({QStringLiteral("Built-in")});
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard kept;
    Heard removed;
    ASSERT_TRUE(monitor.addListener(&context, kept.listener()));
    auto removedId = monitor.addListener(&context, removed.listener());
    ASSERT_TRUE(removedId);

    source.setNames({QStringLiteral("USB Interface")});
    monitor.pollNow();  // queues a call to both listeners
    // Removal also drops a call the poll has already queued.
    monitor.removeListener(*removedId);
    ASSERT_TRUE(tv::test::waitUntil([&] { return kept.lists.size() == 1; }));
    tv::test::pumpEvents(20ms);
    EXPECT_TRUE(removed.lists.empty());
}

TEST(AudioDeviceMonitor, AListenerWhoseContextIsGoneIsDropped)
{
    FakeDeviceListSource source;
    source.setNames({QStringLiteral("Built-in")});
    AudioDeviceMonitor monitor(source, kFastPoll);
    Heard gone;
    auto context = std::make_unique<QObject>();
    ASSERT_TRUE(monitor.addListener(context.get(), gone.listener()));
    // The context is destroyed before the list changes, so the monitor must not call this
    // listener.
    context.reset();
    source.setNames({QStringLiteral("USB Interface")});
    monitor.pollNow();
    tv::test::pumpEvents(20ms);
    EXPECT_TRUE(gone.lists.empty());
}

TEST(AudioDeviceMonitor, AListThatCannotBeReadCountsAsEmpty)
{
    FakeDeviceListSource source;
    source.setNames({QStringLiteral("USB Interface")});
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard heard;
    ASSERT_TRUE(monitor.addListener(&context, heard.listener()));
    // A failed read is taken as an empty list, which differs from the one-device list, so the
    // listener hears an empty list.
    source.setFailure(QStringLiteral("gone"));
    monitor.pollNow();
    ASSERT_TRUE(tv::test::waitUntil([&] { return heard.lists.size() == 1; }));
    EXPECT_TRUE(heard.lists[0].empty());
}

TEST(AudioDeviceMonitor, PollingStopsWhileNobodyListens)
{
    FakeDeviceListSource source;
    AudioDeviceMonitor monitor(source, kFastPoll);
    QObject context;
    Heard heard;
    auto id = monitor.addListener(&context, heard.listener());
    ASSERT_TRUE(id);
    monitor.removeListener(*id);
    // Reads are counted after the last listener is removed; ten poll periods of events must add
    // none.
    const int reads = source.reads();
    tv::test::pumpEvents(10 * kFastPoll);
    EXPECT_EQ(source.reads(), reads);
}
