// Starts the real executable: it shows its window, logs its start, exits
// cleanly on SIGTERM and when its window is closed, and a second start
// hands its document to it and ends.

#include "support/CrashStacks.h"
#include "support/ProgramFolder.h"
#include "support/TestSupport.h"
#include "model/ProjectData.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistService.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>

namespace {

// Finds a viewable window by title and owning process on the test display
// (tests run side by side, each with its own instance of the program).
class Display {
public:
    // XOpenDisplay(nullptr) connects to the display named by DISPLAY. On failure display_ stays
    // null, which isOpen reports, and each test asserts isOpen before it searches or sends
    // anything.
    Display() : display_(XOpenDisplay(nullptr)) {}
    ~Display()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    [[nodiscard]] bool isOpen() const { return display_ != nullptr; }

    // Searches the whole window tree from the root and returns 0 when nothing matches. A match
    // needs the title, a viewable map state and the started process's pid, so a window of the same
    // title from another instance on the shared display is never taken.
    Window findViewable(const char* title, qint64 pid) { return find(DefaultRootWindow(display_), title, pid); }

    // Builds the WM_PROTOCOLS / WM_DELETE_WINDOW client message that a close from the window
    // manager produces and sends it straight to the window. Format 32 is used because data.l
    // carries the atom as a long.
    void requestClose(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &event);
        // Without the flush the event could stay in Xlib's output buffer while the test blocks in
        // waitForFinished, and the close would never arrive.
        XFlush(display_);
    }

private:
    // Reads _NET_WM_PID as one 32-bit CARDINAL. Xlib hands format-32 data back as an array of
    // long, hence the unsigned long read. A missing or malformed property gives -1, which matches
    // no process id.
    qint64 windowPid(Window window)
    {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        qint64 pid = -1;
        const Atom property = XInternAtom(display_, "_NET_WM_PID", False);
        if (XGetWindowProperty(display_, window, property, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success
            && data && items == 1 && format == 32)
            pid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
        // Xlib may allocate data even when the checks above fail, so it is freed whether or not
        // the pid was taken.
        if (data)
            XFree(data);
        return pid;
    }

    // Depth-first search that stops at the first match through the loop's !found condition.
    // Children whose own name does not match are still descended into, because the titled window
    // can be nested under other windows.
    Window find(Window parent, const char* title, qint64 pid)
    {
        Window root = 0, parentOut = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        // XQueryTree fails when the window is gone, for example one destroyed during the search.
        // That branch then yields 0 instead of an error.
        if (!XQueryTree(display_, parent, &root, &parentOut, &children, &count))
            return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes attributes{};
            if (XFetchName(display_, children[i], &name) && name) {
                if (QByteArray(name) == title && XGetWindowAttributes(display_, children[i], &attributes)
                    && attributes.map_state == IsViewable && windowPid(children[i]) == pid)
                    found = children[i];
                XFree(name);
            }
            if (!found)
                found = find(children[i], title, pid);
        }
        if (children)
            XFree(children);
        return found;
    }

    ::Display* display_;
};

class ApplicationLifecycle : public ::testing::Test {
protected:
    // Points every XDG folder, including the runtime folder for the single-instance socket, into
    // this test's TempFolder. Tests running side by side then never share settings, logs or
    // sockets with each other or with the user.
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the X display of scripts/test-env.sh";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), state.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), state.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The single-instance socket: this test's own, beside its other folders.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), state.path());
        // The child gets the inherited environment minus TV_TEST_HARNESS, so that variable from
        // the test run does not reach the program.
        env.remove(QStringLiteral("TV_TEST_HARNESS"));
        // Not a first start: the welcome sheet would sit over the window.
        ASSERT_TRUE(tv::platform::UserDefaults(state.filePath(QStringLiteral("config/Tessaro/Tessaro Vanta/defaults.json")))
                        .setBool(QStringLiteral("hasCompletedFirstRun"), true)
                        .ok());
        app.setProcessEnvironment(env);
        // The child's output goes straight to the test's own output, so nothing has to read it and
        // the pipe never fills.
        app.setProcessChannelMode(QProcess::ForwardedChannels);
        app.start(QString::fromStdString(tv::test::besideProgram(TV_APP_FROM_PROGRAM)), {});
        // This waits only until the program is executing. Showing the window has its own, longer
        // deadline in waitForWindow.
        ASSERT_TRUE(app.waitForStarted(10000));
    }

    // When an assertion ends a test early, the program is still running. It is killed and reaped
    // here before the QProcess member is destroyed.
    void TearDown() override
    {
        if (app.state() != QProcess::NotRunning) {
            app.kill();
            app.waitForFinished(5000);
        }
    }

    // The application's window, once it is shown; if the deadline passes
    // first, the application's stacks show where it is.
    Window waitForWindow()
    {
        const std::chrono::seconds deadline = tv::test::kApplicationStartDeadline;
        Window window = 0;
        // The lambda stores each poll's result in window, so the window found on the last poll is
        // returned. On timeout it stays 0, and callers assert against that.
        if (!tv::test::waitUntil([&] { return (window = display.findViewable("Tessaro Vanta", app.processId())) != 0; },
                                 deadline)) {
            ADD_FAILURE() << "no window after " << deadline.count() << " s; the application's stacks follow";
            tv::test::printStacksOfProcess(app.processId());
        }
        return window;
    }

    QString logFile() const
    {
        // The log sits in the application's own folder under the XDG_STATE_HOME set in SetUp.
        return QDir(state.filePath(QStringLiteral("Tessaro Vanta"))).filePath(QStringLiteral("app_runtime_log.txt"));
    }

    // Declared before app, so it is destroyed after the process that writes into it. Members are
    // destroyed in reverse order.
    tv::test::TempFolder state;
    QProcess app;
    Display display;
};

}  // namespace

// The log file is awaited before SIGTERM so the startup line has been written. A normal exit with
// code 0 shows the signal was handled rather than taking its default action, which QProcess would
// report as a crash.
TEST_F(ApplicationLifecycle, ShowsItsWindowLogsItsStartAndExitsOnSigterm)
{
    ASSERT_TRUE(display.isOpen());
    ASSERT_NE(waitForWindow(), 0u);
    ASSERT_TRUE(tv::test::waitUntil([&] { return QFile::exists(logFile()); }));
    ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    QFile log(logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The text starts at "] " so the match begins right after the line's leading bracketed field.
    EXPECT_TRUE(log.readAll().contains("] [INFO] [SYSTEM] Application: [Startup] Tessaro Vanta"));
}

TEST_F(ApplicationLifecycle, ExitsWhenItsWindowIsClosed)
{
    ASSERT_TRUE(display.isOpen());
    const Window window = waitForWindow();
    ASSERT_NE(window, 0u);
    // A request that lands before the window's handlers are ready is lost,
    // so ask again until the process is gone.
    bool finished = false;
    // Up to ten requests with 2 s waits each, 20 s in all.
    for (int attempt = 0; attempt < 10 && !finished; ++attempt) {
        display.requestClose(window);
        finished = app.waitForFinished(2000);
    }
    ASSERT_TRUE(finished);
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST_F(ApplicationLifecycle, ASecondStartHandsItsProjectToTheFirstAndEnds)
{
    ASSERT_TRUE(display.isOpen());
    ASSERT_NE(waitForWindow(), 0u);
    const QString show = state.filePath(QStringLiteral("handed.tsvq"));
    {
        const auto bytes = tv::playout::PlaylistService::encodeProjectNow(tv::model::ProjectData(1, {}, {}, {}, {}, {}, {}, {}, {}));
        ASSERT_TRUE(bytes.ok());
        QFile file(show);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*bytes);
    }
    QProcess second;
    // The same environment means the same XDG_RUNTIME_DIR, so the second start finds the first
    // instance's single-instance socket.
    second.setProcessEnvironment(app.processEnvironment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(app.program(), {show});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << "the second start ends once the first has the project";
    // The first instance must still be running. The log poll below then confirms it loaded exactly
    // this path.
    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_TRUE(tv::test::waitUntil([&] {
        QFile log(logFile());
        return log.open(QIODevice::ReadOnly) && log.readAll().contains("Successfully loaded project from " + show.toUtf8());
    })) << "the first instance opened the handed-over project";
}
