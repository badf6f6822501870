// Shared main of every test executable: a QApplication on the main thread,
// the test-harness flag set before anything reads it, then GoogleTest.

#include "support/CaseWatchdog.h"
#include "support/CrashStacks.h"
#include "support/QtShareContext.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Under the leak checker the system's shared libraries stay mapped to the
// end of the test program. Mesa closes its software driver when the
// display's last context goes, and audio and image plug-ins are closed the
// same way; what such a module keeps for the process is then reported at
// exit as a leak of an "<unknown module>", which no suppression can name.
// Kept mapped, those leaks carry their library's name and
// scripts/lsan.supp sorts them from ours. Libraries of our own build (the
// fake runtimes the tests load and unload) are closed for real. Exported
// so that every library's call lands here.
extern "C" [[gnu::visibility("default"), gnu::used]] int dlclose(void* handle)
{
    using Close = int (*)(void*);
    static const auto realClose = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    const bool system = ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
                        (std::strncmp(map->l_name, "/usr/", 5) == 0 || std::strncmp(map->l_name, "/lib", 4) == 0);
    return system ? 0 : realClose(handle);
}
#endif

namespace tv::test {

// No program makes Qt's global share context unless it links
// support/QtShareContextTestProgram.cpp. A weak function rather than a weak
// constant: the compiler would fold a constant defined here into main.
[[gnu::weak]] bool testProgramUsesQtShareContext()
{
    return false;
}

}  // namespace tv::test

namespace {

// A temporary folder for the whole run, named to children as their TMPDIR
// too, and removed at the end: what a process leaves there when it dies by
// design (a child a test kills, a death test's child, a program that
// aborts on purpose) goes with it instead of staying in the system's
// temporary folder.
class RunTemporaryFolder {
public:
    RunTemporaryFolder()
    {
        const char* parent = std::getenv("TMPDIR");
        std::string pattern = std::string(parent && *parent ? parent : "/tmp") + "/tv-test-XXXXXX";
        if (::mkdtemp(pattern.data())) {
            path_ = pattern;
            // Open to look into as the system's own is: some tests check
            // files as an unprivileged user.
            std::error_code ignored;
            std::filesystem::permissions(path_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec |
                                                    std::filesystem::perms::others_read |
                                                    std::filesystem::perms::others_exec,
                                         ignored);
            ::setenv("TMPDIR", path_.c_str(), 1);
        }
    }
    ~RunTemporaryFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    RunTemporaryFolder(const RunTemporaryFolder&) = delete;
    RunTemporaryFolder& operator=(const RunTemporaryFolder&) = delete;

private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv)
{
    tv::test::printStacksOnCrash();
    const RunTemporaryFolder temporary;
    ::setenv("TV_TEST_HARNESS", "1", 1);
    // Outside the test services there may be no display; tests that need
    // one run under scripts/test-env.sh, the rest work offscreen.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    tv::test::watchTestCases();
    // GPU devices share one group either way: without Qt's global share
    // context the first device makes the group's root.
    if (tv::test::testProgramUsesQtShareContext())
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tessaro"));
    QApplication::setApplicationName(QStringLiteral("Tessaro Vanta"));
    const int result = RUN_ALL_TESTS();
    // CTest reports a run whose every test skipped (no GPU, no server) as
    // skipped rather than passed, by this line.
    const auto& unit = *::testing::UnitTest::GetInstance();
    if (unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
        std::printf("%s\n", TV_ALL_TESTS_SKIPPED_LINE);
    return result;
}
