#include "support/CrashStacks.h"

#include <execinfo.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TV_TEST_SANITIZED 1
#endif

namespace tv::test {

namespace {

// Filled before any signal: the handler only reads them.
std::array<char, 32> processIdText{};
std::array<char, 512> gdbPath{};

void writeText(const char* text)
{
    size_t length = 0;
    while (text[length] != '\0')
        ++length;
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

// gdb attaches to the process, prints every thread's stack and detaches.
// True when it ran.
bool printStacksThroughGdb(const char* processId)
{
    if (gdbPath[0] == '\0')
        return false;
    // Lets the child attach where Yama restricts tracing to descendants.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execl(gdbPath.data(), "gdb", "-nx", "-batch", "-p", processId, "-ex", "info threads", "-ex",
                "thread apply all bt 40", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void findGdb()
{
    for (const char* candidate : {"/usr/bin/gdb", "/usr/local/bin/gdb"}) {
        if (::access(candidate, X_OK) == 0) {
            std::snprintf(gdbPath.data(), gdbPath.size(), "%s", candidate);
            return;
        }
    }
}

#ifndef TV_TEST_SANITIZED
// Not SIGABRT: an abort says why itself, and death tests abort on purpose.
constexpr std::array kFatalSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void onFatalSignal(int signal)
{
    writeText("\n*** fatal signal ");
    writeText(sigabbrev_np(signal) ? sigabbrev_np(signal) : "?");
    writeText(" in the test program; stacks follow ***\n");
    if (!printStacksThroughGdb(processIdText.data())) {
        std::array<void*, 64> frames{};
        const int count = ::backtrace(frames.data(), static_cast<int>(frames.size()));
        ::backtrace_symbols_fd(frames.data(), count, STDERR_FILENO);
    }
    // Dies of the same signal, as it would have without this handler.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

#endif

}  // namespace

void printStacksOnCrash()
{
    std::snprintf(processIdText.data(), processIdText.size(), "%d", static_cast<int>(::getpid()));
    findGdb();
#ifndef TV_TEST_SANITIZED
    // backtrace() loads libgcc on first use, which a signal handler must not.
    std::array<void*, 1> warm{};
    ::backtrace(warm.data(), 1);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    for (const int signal : kFatalSignals)
        ::sigaction(signal, &action, nullptr);
#endif
}

void printAllStacks()
{
    printStacksOfProcess(::getpid());
}

void printStacksOfProcess(long long processId)
{
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%lld", processId);
    if (!printStacksThroughGdb(text.data()))
        writeText("(no stacks: gdb is not installed or could not attach)\n");
}

}  // namespace tv::test
