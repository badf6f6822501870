// Starts the real executable to check its crash recovery: while it runs the
// running-session marker is set; a process killed with a snapshot on disk
// has that snapshot offered at the next start; an orderly quit clears the
// marker and the snapshot, so the start after it offers nothing; the
// temporary files of snapshot writes that a killed process left are removed
// at the next start.

#include "model/SessionRecoveryData.h"
#include "platform/UserDefaults.h"
#include "playout/SessionRecovery.h"
#include "project/SessionRecoveryCoding.h"
#include "support/CrashStacks.h"
#include "support/ProgramFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

using tv::test::kApplicationStartDeadline;

class SessionRecoveryApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
    }
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    void start()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_STATE_HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.insert(u"XDG_DATA_HOME"_s, home.filePath(u"data"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, home.path());  // its own single-instance socket
        env.remove(u"TV_TEST_HARNESS"_s);
        // Not a first start: the welcome sheet would sit over the window.
        ASSERT_TRUE(tv::platform::UserDefaults(defaultsFile()).setBool(u"hasCompletedFirstRun"_s, true).ok());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QString::fromStdString(tv::test::besideProgram(TV_APP_FROM_PROGRAM)), {});
        ASSERT_TRUE(app.waitForStarted(10000));
    }
    // Waits until `condition` holds; if the deadline passes first, the
    // application's stacks show where it is.
    [[nodiscard]] bool waitForApp(const std::function<bool()>& condition)
    {
        if (tv::test::waitUntil(condition, kApplicationStartDeadline))
            return true;
        std::fprintf(stderr, "*** the application did not get there in %lld s; its stacks follow ***\n",
                     static_cast<long long>(kApplicationStartDeadline.count()));
        tv::test::printStacksOfProcess(app.processId());
        return false;
    }
    void stop(int signal)
    {
        ::kill(static_cast<pid_t>(app.processId()), signal);
        ASSERT_TRUE(app.waitForFinished(static_cast<int>(std::chrono::milliseconds(kApplicationStartDeadline).count())));
    }

    // The application's own folders under the private XDG homes.
    [[nodiscard]] QString defaultsFile() const { return home.filePath(u"config/Tessaro/Tessaro Vanta/defaults.json"_s); }
    [[nodiscard]] QString snapshotFile() const
    {
        return home.filePath(u"data/Tessaro/Tessaro Vanta/Autosave/session_recovery.json"_s);
    }
    [[nodiscard]] QString logFile() const { return home.filePath(u"Tessaro Vanta/app_runtime_log.txt"_s); }

    [[nodiscard]] bool markerIs(bool value) const
    {
        if (!QFile::exists(defaultsFile()))
            return false;
        tv::platform::UserDefaults defaults(defaultsFile());
        return defaults.boolValue(QLatin1StringView(tv::playout::SessionRecovery::kSessionActiveKey)) == value;
    }
    [[nodiscard]] int offersInLog() const
    {
        QFile log(logFile());
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return static_cast<int>(log.readAll().count("[SessionRecovery] Unclean shutdown detected."));
    }
    // A snapshot of a two-cue show, as the running application writes it.
    void writeSnapshot() const
    {
        std::vector<tv::model::PlaylistItem> cues;
        for (const QString& name : {u"Opener"_s, u"Walk In"_s})
            cues.emplace_back(QUrl::fromLocalFile(u"/media/"_s + name + u".mov"_s), name, tv::model::MediaType::video);
        tv::model::SessionRecoveryData data;
        data.timestamp = QDateTime::currentDateTimeUtc();
        data.projectData = tv::model::ProjectData(1, std::move(cues), std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        const auto bytes = tv::project::encodeSessionRecovery(data);
        ASSERT_TRUE(bytes.ok());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(snapshotFile()).path()));
        QFile file(snapshotFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(*bytes), bytes->size());
    }

    tv::test::TempFolder home;
    QProcess app;
};

TEST_F(SessionRecoveryApp, KilledSessionIsOfferedAndOrderlyQuitClearsIt)
{
    start();
    ASSERT_TRUE(waitForApp([&] { return markerIs(true); })) << "the running session is marked";
    writeSnapshot();
    stop(SIGKILL);

    start();
    ASSERT_TRUE(waitForApp([&] { return offersInLog() == 1; })) << "the killed session is offered";
    stop(SIGTERM);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(markerIs(false)) << "an orderly quit clears the marker";
    EXPECT_FALSE(QFile::exists(snapshotFile())) << "and deletes the snapshot";

    start();
    // The offer is made before the marker is set, both during start-up; the
    // log is complete once the process has quit.
    ASSERT_TRUE(waitForApp([&] { return markerIs(true); }));
    stop(SIGTERM);
    EXPECT_EQ(offersInLog(), 1) << "nothing is offered after an orderly quit";
}

TEST_F(SessionRecoveryApp, StartRemovesTheTemporaryFilesOfSnapshotWritesThatDied)
{
    const QString folder = QFileInfo(snapshotFile()).path();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Above the largest process id Linux hands out: a writer that is gone.
    const QString gone = u"session_recovery.json.4194305-0.tmp"_s;
    const QString running = u"session_recovery.json.%1-3.tmp"_s.arg(::getpid());
    const struct {
        QString name;
        bool stays;
    } files[] = {
        {gone, false},
        {running, true},  // a snapshot being written right now
        {u"session_recovery.json.backup"_s, true},
        {u"notes.4194305-0.tmp"_s, true},
        {u"session_recovery.json.4194305-0.tmp.keep"_s, true},
    };
    for (const auto& file : files) {
        QFile made(folder + u'/' + file.name);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("{");
    }

    start();
    ASSERT_TRUE(waitForApp([&] { return markerIs(true); }));
    for (const auto& file : files)
        EXPECT_EQ(QFile::exists(folder + u'/' + file.name), file.stays) << file.name.toStdString();
    stop(SIGTERM);
}

}  // namespace
