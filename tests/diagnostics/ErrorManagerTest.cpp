#include "diagnostics/ErrorManager.h"

#include "diagnostics/AppLogger.h"
#include "platform/CrashReportSink.h"
#include "platform/CrashReportingPreference.h"
#include "platform/TaskThread.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using namespace tv::diagnostics;
using namespace std::chrono_literals;
using tv::platform::CrashReportSink;
using tv::platform::UserDefaults;

namespace {

class ErrorManagerTest : public ::testing::Test {
protected:
    ErrorManager::Options options(std::chrono::milliseconds errorBanner = 10s,
                                  std::chrono::milliseconds otherBanner = 10s)
    {
        ErrorManager::Options o;
        o.logFilePath = folder.filePath(QStringLiteral("app_runtime_log.txt"));
        o.errorBannerDuration = errorBanner;
        o.otherBannerDuration = otherBanner;
        o.defaults = defaults.get();
        o.crashReportSink = &sink;
        return o;
    }

    tv::test::TempFolder folder;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::temporary();
    CrashReportSink sink{folder.filePath(QStringLiteral("CrashReports"))};
};

constexpr auto kError = ErrorSeverity::error;
constexpr auto kWarning = ErrorSeverity::warning;
constexpr auto kInfo = ErrorSeverity::info;

}  // namespace

TEST_F(ErrorManagerTest, LogRecordsNewestFirstAndCountsUnreadWhileDrawerClosed)
{
    ErrorManager manager(options());
    manager.log(kInfo, KnownErrorCategory::general, QStringLiteral("First"), QStringLiteral("one"));
    manager.log(kWarning, KnownErrorCategory::ndiConnectionLost, QStringLiteral("Second"), QStringLiteral("two"));
    ASSERT_EQ(manager.errorHistory().size(), 2);
    EXPECT_EQ(manager.errorHistory()[0].title, QStringLiteral("Second"));
    EXPECT_EQ(manager.errorHistory()[1].title, QStringLiteral("First"));
    EXPECT_EQ(manager.unreadCount(), 2);

    manager.setLogDrawerOpen(true);
    EXPECT_EQ(manager.unreadCount(), 0);
    manager.log(kError, KnownErrorCategory::general, QStringLiteral("Third"), QString());
    EXPECT_EQ(manager.unreadCount(), 0);
    manager.toggleLogDrawer();
    EXPECT_FALSE(manager.isLogDrawerOpen());
    EXPECT_EQ(manager.unreadCount(), 0);
    manager.log(kInfo, KnownErrorCategory::general, QStringLiteral("Fourth"), QString());
    EXPECT_EQ(manager.unreadCount(), 1);
}

TEST_F(ErrorManagerTest, ReportedInfoDoesNotRaiseUnreadButLoggedInfoDoes)
{
    ErrorManager manager(options());
    manager.report(QStringLiteral("trace"), kInfo, KnownErrorCategory::general);
    ASSERT_TRUE(tv::test::waitUntil([&] { return manager.errorHistory().size() == 1; }));
    EXPECT_EQ(manager.unreadCount(), 0);
    EXPECT_EQ(manager.errorHistory()[0].title, QStringLiteral("System & Diagnostics"));
    EXPECT_FALSE(manager.errorHistory()[0].actionTitle.has_value());
    EXPECT_FALSE(manager.activeBanner().has_value());

    manager.log(kInfo, KnownErrorCategory::general, QStringLiteral("t"), QStringLiteral("trace"));
    EXPECT_EQ(manager.unreadCount(), 1);

    manager.report(QStringLiteral("lost"), kWarning, KnownErrorCategory::oscConnectionLost);
    ASSERT_TRUE(tv::test::waitUntil([&] { return manager.errorHistory().size() == 3; }));
    EXPECT_EQ(manager.unreadCount(), 2);
    ASSERT_TRUE(manager.activeBanner().has_value());
    EXPECT_EQ(manager.activeBanner()->title, QStringLiteral("OSC Listener Lost"));
}

TEST_F(ErrorManagerTest, ReportFromManyThreadsKeepsEachThreadsOrderAndCallTime)
{
    ErrorManager manager(options());
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    const QDateTime before = QDateTime::currentDateTimeUtc();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&manager, t] {
            for (int i = 0; i < kPerThread; ++i)
                manager.report(QStringLiteral("%1:%2").arg(t).arg(i), kInfo, KnownErrorCategory::general);
        });
    }
    for (auto& thread : threads)
        thread.join();
    const QDateTime afterCalls = QDateTime::currentDateTimeUtc();
    ASSERT_TRUE(tv::test::waitUntil([&] { return manager.errorHistory().size() == kThreads * kPerThread; }));
    std::vector<int> lastSeen(kThreads, kPerThread);
    // Newest first: each thread's indices run downwards.
    for (const ErrorLogEntry& entry : manager.errorHistory()) {
        const QStringList parts = entry.message.split(u':');
        const int t = parts[0].toInt();
        const int i = parts[1].toInt();
        EXPECT_LT(i, lastSeen[t]);
        lastSeen[t] = i;
        EXPECT_GE(entry.timestamp, before);
        EXPECT_LE(entry.timestamp, afterCalls);
    }
}

TEST_F(ErrorManagerTest, BannerShowsErrorsAndWarningsButNotInfo)
{
    ErrorManager manager(options());
    manager.log(kWarning, KnownErrorCategory::ndiConnectionLost, QStringLiteral("W"), QString());
    ASSERT_TRUE(manager.activeBanner().has_value());
    const QUuid warningId = manager.activeBanner()->id;
    manager.log(kInfo, KnownErrorCategory::general, QStringLiteral("I"), QString());
    EXPECT_EQ(manager.activeBanner()->id, warningId);

    manager.dismissBanner(KnownErrorCategory::audioDeviceDisconnected);
    EXPECT_TRUE(manager.activeBanner().has_value());
    EXPECT_TRUE(manager.hasAutoDismissTask());
    manager.dismissBanner(KnownErrorCategory::ndiConnectionLost);
    EXPECT_FALSE(manager.activeBanner().has_value());
    EXPECT_FALSE(manager.hasAutoDismissTask());

    manager.log(kError, KnownErrorCategory::general, QStringLiteral("E"), QString());
    manager.clearHistory();
    EXPECT_TRUE(manager.activeBanner().has_value());
    EXPECT_TRUE(manager.errorHistory().isEmpty());
    EXPECT_EQ(manager.unreadCount(), 0);
    manager.dismissActiveBanner();
    EXPECT_FALSE(manager.activeBanner().has_value());
}

TEST_F(ErrorManagerTest, BannerDismissesAfterItsSeveritysDuration)
{
    struct Case {
        ErrorSeverity severity;
        std::chrono::milliseconds error;
        std::chrono::milliseconds other;
        bool dismissedSoon;
    };
    const Case cases[] = {
        {kError, 30ms, 60s, true},
        {kError, 60s, 30ms, false},
        {kWarning, 60s, 30ms, true},
        {kWarning, 30ms, 60s, false},
    };
    for (const Case& c : cases) {
        ErrorManager manager(options(c.error, c.other));
        manager.log(c.severity, KnownErrorCategory::general, QStringLiteral("B"), QString());
        tv::test::pumpEvents(300ms);
        EXPECT_EQ(!manager.activeBanner().has_value(), c.dismissedSoon) << toString(c.severity).toStdString();
        // The task that ran stays in place until replaced.
        EXPECT_TRUE(manager.hasAutoDismissTask());
    }
}

TEST_F(ErrorManagerTest, ReplacedBannersTimerNeverHidesTheNewerBanner)
{
    ErrorManager manager(options(20ms, 60s));
    manager.log(kError, KnownErrorCategory::general, QStringLiteral("first"), QString());
    manager.log(kWarning, KnownErrorCategory::general, QStringLiteral("second"), QString());
    tv::test::pumpEvents(200ms);
    ASSERT_TRUE(manager.activeBanner().has_value());
    EXPECT_EQ(manager.activeBanner()->title, QStringLiteral("second"));

    // A hand-dismissed banner's timer does not hide a later one either.
    ErrorManager other(options(20ms, 60s));
    other.log(kError, KnownErrorCategory::general, QStringLiteral("a"), QString());
    other.dismissActiveBanner();
    other.log(kWarning, KnownErrorCategory::general, QStringLiteral("b"), QString());
    tv::test::pumpEvents(200ms);
    ASSERT_TRUE(other.activeBanner().has_value());
    EXPECT_EQ(other.activeBanner()->title, QStringLiteral("b"));
}

TEST_F(ErrorManagerTest, EntriesEqualByIdAndTimestampOnly)
{
    ErrorLogEntry a = ErrorLogEntry::make(kError, KnownErrorCategory::general, QStringLiteral("t"), QStringLiteral("m"));
    ErrorLogEntry b = a;
    b.message = QStringLiteral("other");
    EXPECT_EQ(a, b);
    b.timestamp = a.timestamp.addMSecs(1);
    EXPECT_FALSE(a == b);
}

TEST_F(ErrorManagerTest, ActionHandlerTravelsWithTheEntry)
{
    ErrorManager manager(options());
    int pressed = 0;
    manager.log(kError, KnownErrorCategory::midiDeviceError, QStringLiteral("MIDI"), QStringLiteral("gone"),
                QStringLiteral("Retry Now"), [&] { ++pressed; });
    ASSERT_TRUE(manager.activeBanner().has_value());
    EXPECT_EQ(manager.activeBanner()->actionTitle, QStringLiteral("Retry Now"));
    manager.activeBanner()->actionHandler();
    EXPECT_EQ(pressed, 1);
}

TEST_F(ErrorManagerTest, CrashReportingForwardsOnlyWhenOptedIn)
{
    tv::platform::CrashReportingPreference preference(*defaults, sink);
    ErrorManager manager(options());
    manager.log(kError, KnownErrorCategory::general, QStringLiteral("E"), QStringLiteral("m"));
    manager.waitForLogWrites();
    EXPECT_TRUE(sink.breadcrumbs().isEmpty());
    EXPECT_EQ(sink.unsentReportCount(), 0);

    ASSERT_TRUE(preference.setEnabled(true));
    manager.log(kWarning, KnownErrorCategory::ndiConnectionLost, QStringLiteral("NDI"), QStringLiteral("lost"));
    manager.waitForLogWrites();
    EXPECT_EQ(sink.breadcrumbs(), QStringList{QStringLiteral("[WARNING] [NDI] NDI: lost")});
    EXPECT_EQ(sink.unsentReportCount(), 0);

    manager.log(kError, KnownErrorCategory::mediaDecodeFailed, QStringLiteral("Decode"), QStringLiteral("bad"));
    manager.waitForLogWrites();
    EXPECT_EQ(sink.breadcrumbs().size(), 2);
    EXPECT_EQ(sink.unsentReportCount(), 1);
}

// The export copied the file while the newest lines still waited on the
// log's queue: they were missing from the exported log.
TEST_F(ErrorManagerTest, ExportHoldsTheLinesLoggedBeforeIt)
{
    ErrorManager manager(options());
    manager.log(kInfo, KnownErrorCategory::general, QStringLiteral("Older"), QStringLiteral("written"));
    manager.waitForLogWrites();
    // The log's queue is held while the newest line is logged and the export
    // asked for: the line waits on the queue as it does behind a slow disk.
    std::mutex gate;
    std::condition_variable opened;
    bool exportReturned = false;
    logDiskQueue().async([&] {
        std::unique_lock lock(gate);
        // Released once the export returned, or, when the export waits on
        // this queue itself, after a moment: either way the export then runs.
        opened.wait_for(lock, 300ms, [&] { return exportReturned; });
    });
    manager.log(kWarning, KnownErrorCategory::general, QStringLiteral("Newest"), QStringLiteral("pending"));
    const QString target = folder.filePath(QStringLiteral("exported.txt"));
    const LogExportResult result = manager.exportLog(target);
    {
        std::lock_guard lock(gate);
        exportReturned = true;
    }
    opened.notify_all();
    manager.waitForLogWrites();
    ASSERT_EQ(result.outcome, LogExportResult::Outcome::exported) << result.message.toStdString();
    QFile exported(target);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray text = exported.readAll();
    EXPECT_TRUE(text.contains("Older: written"));
    EXPECT_TRUE(text.contains("Newest: pending")) << "the line logged before the export is in it";
}

TEST_F(ErrorManagerTest, LogWritesOneGeneralDeveloperLineButReportDoesNot)
{
    std::mutex mutex;
    std::vector<AppLogger::Record> records;
    AppLogger::setSink([&](const AppLogger::Record& r) {
        std::lock_guard lock(mutex);
        records.push_back(r);
    });
    ErrorManager manager(options());
    manager.log(kWarning, KnownErrorCategory::ndiConnectionLost, QStringLiteral("Title"), QStringLiteral("Message"));
    manager.report(QStringLiteral("quiet"), kError, KnownErrorCategory::general);
    ASSERT_TRUE(tv::test::waitUntil([&] { return manager.errorHistory().size() == 2; }));
    AppLogger::setSink(nullptr);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].subsystem, QStringLiteral("com.tessaro.vanta"));
    EXPECT_EQ(records[0].category, QStringLiteral("General"));
    EXPECT_EQ(records[0].level, QtInfoMsg);
    EXPECT_EQ(records[0].message, QStringLiteral("[WARNING] [NDI] Title: Message"));
}

TEST(AppLogger, EveryHandleFilesUnderItsCategory)
{
    struct Case {
        const QLoggingCategory& (*handle)();
        const char* category;
    };
    const Case cases[] = {
        {AppLogger::playback, "Playback"}, {AppLogger::render, "Render"},
        {AppLogger::ndi, "NDI"},           {AppLogger::syphon, "FrameSharing"},
        {AppLogger::deckLink, "DeckLink"}, {AppLogger::externalControl, "ExternalControl"},
        {AppLogger::fileIO, "FileIO"},     {AppLogger::audio, "Audio"},
        {AppLogger::general, "General"},
    };
    std::vector<AppLogger::Record> records;
    AppLogger::setSink([&](const AppLogger::Record& r) { records.push_back(r); });
    for (const Case& c : cases)
        qCWarning(c.handle(), "line for %s", c.category);
    AppLogger::setSink(nullptr);
    ASSERT_EQ(records.size(), std::size(cases));
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].subsystem, QStringLiteral("com.tessaro.vanta"));
        EXPECT_EQ(records[i].category, QLatin1StringView(cases[i].category));
    }

    const QLoggingCategory* seen[2] = {};
    std::thread a([&] { seen[0] = &AppLogger::audio(); });
    std::thread b([&] { seen[1] = &AppLogger::audio(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}
