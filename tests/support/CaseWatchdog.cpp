/*
 * Arms a deadline when each test starts and when the program ends, and clears it when a test ends.
 * A thread sleeps until that deadline or until a change; if the deadline passes with the same case
 * still armed, it prints the case's name and every thread's stack, then aborts. The listener's
 * callbacks and the watching thread share running_, deadline_ and generation_ under one mutex.
 * Every change bumps generation_ and notifies the condition variable, so the waiting thread starts
 * over with the new state.
 */
#include "support/CaseWatchdog.h"

#include "support/CrashStacks.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace tv::test {

namespace {

int caseSecondsFromEnvironment()
{
    // If the variable is unset, the default is used. If the text is not wholly a decimal number,
    // or is outside 1 to 86400, it is reported and the default is used too. For example, "30s"
    // stops at 's', and "0" is not positive.
    const char* text = std::getenv("TV_TEST_CASE_SECONDS");
    if (text == nullptr)
        return kDefaultCaseSeconds;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || seconds <= 0 || seconds > 24 * 3600) {
        std::fprintf(stderr, "TV_TEST_CASE_SECONDS=\"%s\" is not a number of seconds; using %d\n", text,
                     kDefaultCaseSeconds);
        return kDefaultCaseSeconds;
    }
    return static_cast<int>(seconds);
}

class CaseWatchdog final : public ::testing::EmptyTestEventListener {
public:
    // thread_ is the last member, so every field watch() reads is constructed before the thread
    // starts.
    explicit CaseWatchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { watch(); }) {}

    ~CaseWatchdog() override
    {
        {
            std::lock_guard lock(mutex_);
            // stopping_ is set under the lock and the watcher is woken, so it leaves its loop
            // before the join.
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    CaseWatchdog(const CaseWatchdog&) = delete;
    CaseWatchdog& operator=(const CaseWatchdog&) = delete;

    void OnTestStart(const ::testing::TestInfo& info) override
    {
        arm(std::string(info.test_suite_name()) + "." + info.name());
    }

    // What follows the last test (the application object's and the
    // services' teardown) is watched too, until the program ends.
    void OnTestProgramEnd(const ::testing::UnitTest&) override { arm("The program's exit after its tests"); }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        {
            std::lock_guard lock(mutex_);
            // Clearing running_ sends the watcher back to a wait without a deadline. The bumped
            // generation wakes it out of its timed wait.
            running_.reset();
            ++generation_;
        }
        changed_.notify_all();
    }

private:
    void arm(std::string what)
    {
        {
            std::lock_guard lock(mutex_);
            running_ = std::move(what);
            deadline_ = std::chrono::steady_clock::now() + limit_;
            // The generation changes even when a new case is armed before the watcher saw the old
            // one end, so the watcher always picks up the new deadline.
            ++generation_;
        }
        changed_.notify_all();
    }

    void watch()
    {
        ::pthread_setname_np(::pthread_self(), "caseWatchdog");
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (!running_) {
                // With no case armed, the watcher waits without a deadline; a spurious wake just
                // loops.
                changed_.wait(lock);
                continue;
            }
            // The captured generation turns any arm or end into a change. wait_until returns false
            // only when the deadline passed with nothing changed.
            const auto generation = generation_;
            if (changed_.wait_until(lock, deadline_, [&] { return stopping_ || generation_ != generation; }))
                continue;
            std::fprintf(stderr, "\n*** %s still runs after %lld s; every thread's stack follows ***\n",
                         running_->c_str(), static_cast<long long>(limit_.count()));
            std::fflush(stderr);
            // The lock stays held: the case cannot end while its stacks are
            // printed, and the abort follows in any case.
            printAllStacks();
            std::abort();
        }
    }

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> running_;
    std::chrono::steady_clock::time_point deadline_;
    unsigned long generation_ = 0;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace

// Each call appends another listener with its own watching thread.
void watchTestCases()
{
    // GoogleTest owns and deletes the listener after the last test.
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new CaseWatchdog(std::chrono::seconds(caseSecondsFromEnvironment())));
}

}  // namespace tv::test
