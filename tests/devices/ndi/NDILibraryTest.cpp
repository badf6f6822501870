/*
 * Tests how the NDI runtime is found and loaded. It covers the candidate paths built from an
 * executable folder, the choice of the first absolute path that opens, optional send functions
 * left null when the runtime lacks them, and what the error manager and the NDI log category
 * receive on each outcome. Each test builds an NDILibrary from an explicit path list and an
 * IsolatedErrorManager, then pumps events before reading the error history so that anything posted
 * to the event loop has been delivered. FakeNDIRuntimeLibrary supplies real shared objects whose
 * exports and initialise result vary by variant.
 */
#include "FakeNDIRuntimeLibrary.h"
#include "devices/ndi/NDILibrary.h"
#include "devices/ndi/NDIReceiveLibrary.h"
#include "diagnostics/AppLogger.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <dlfcn.h>

using tv::devices::NDILibrary;
using tv::diagnostics::ErrorSeverity;
using tv::diagnostics::KnownErrorCategory;
using tv::test::FakeNDIRuntimeLibrary;
using tv::test::FakeNDIVariant;
using tv::test::fakeNDIPath;

namespace {

// The NDI category's developer log lines while it lives.
class NDILogCapture {
public:
    NDILogCapture()
    {
        // Replaces the global AppLogger sink, and the destructor sets it to nullptr rather than
        // restoring an earlier one, so only one capture should be alive at a time.
        tv::diagnostics::AppLogger::setSink([this](const tv::diagnostics::AppLogger::Record& record) {
            if (record.category == QLatin1String("NDI"))
                lines.append(record.message);
            // A critical NDI record is appended to both lists, so errorLines is always a subset of
            // lines; the version-missing warning is counted through it.
            if (record.category == QLatin1String("NDI") && record.level == QtCriticalMsg)
                errorLines.append(record.message);
        });
    }
    ~NDILogCapture() { tv::diagnostics::AppLogger::setSink(nullptr); }
    QStringList lines;
    QStringList errorLines;
};

// RTLD_NOLOAD makes dlopen return a handle only for a library already loaded in the process,
// without loading it; the reference this takes is dropped at once by dlclose, so the check leaves
// the load count as it was.
bool isStillOpen(const QString& path)
{
    void* handle = ::dlopen(path.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    ::dlclose(handle);
    return true;
}

// An absolute candidate with no file behind it, which fails to open.
const QString kMissing = QStringLiteral("/nonexistent/libndi.so");

}  // namespace

TEST(NDILibrary, CandidatePathsAreOrderedAbsoluteOrBareAndFreeOfDuplicates)
{
    struct Case {
        const char* folder;
        QStringList expected;
    };
    // The fixed tail of every list: the versioned and bare names, resolved by the dynamic loader's
    // own search, then two system folders.
    const QStringList searched = {QStringLiteral("libndi.so.6"), QStringLiteral("libndi.so.5"),
                                  QStringLiteral("libndi.so"), QStringLiteral("/usr/local/lib/libndi.so"),
                                  QStringLiteral("/usr/lib/libndi.so")};
    // For /opt/tv/bin the sibling lib folder comes first, then the folder itself, then the
    // five-entry tail, for 7 paths in all; an empty folder yields only the tail.
    const Case cases[] = {
        {"/opt/tv/bin",
         QStringList{QStringLiteral("/opt/tv/lib/libndi.so"), QStringLiteral("/opt/tv/bin/libndi.so")} + searched},
        // The executable in /usr/local/bin: its ../lib is the install folder,
        // kept at its first place only.
        {"/usr/local/bin",
         QStringList{QStringLiteral("/usr/local/lib/libndi.so"), QStringLiteral("/usr/local/bin/libndi.so"),
                     QStringLiteral("libndi.so.6"), QStringLiteral("libndi.so.5"), QStringLiteral("libndi.so"),
                     QStringLiteral("/usr/lib/libndi.so")}},
        {"", searched},
        // A relative folder would resolve against the working folder.
        {"build/bin", searched},
    };
    for (const Case& c : cases) {
        const QStringList paths = NDILibrary::candidatePaths(QString::fromUtf8(c.folder));
        EXPECT_EQ(paths, c.expected) << c.folder;
        // Comparing the size with that of a QSet catches duplicates: in the /usr/local/bin case,
        // keeping /usr/local/lib/libndi.so twice would give 7 paths but a set of 6.
        EXPECT_EQ(paths.size(), QSet<QString>(paths.begin(), paths.end()).size()) << c.folder;
    }
}

TEST(NDILibrary, FirstCandidateThatOpensWinsAndRelativePathsAreNeverTried)
{
    FakeNDIRuntimeLibrary full(FakeNDIVariant::full);
    FakeNDIRuntimeLibrary requiredOnly(FakeNDIVariant::requiredOnly);
    // A relative name for a real fake file, placed before the openable candidates, so that if it
    // were ever tried and opened it would win and change the result.
    const QString relative = QStringLiteral("../") + QFileInfo(full.path()).fileName();
    auto opened = NDILibrary::openFirstCandidate({kMissing, relative, requiredOnly.path(), full.path()});
    ASSERT_TRUE(opened);
    // requiredOnly wins although full comes after it, so the first path that opens is taken
    // whatever functions it exports.
    EXPECT_EQ(opened->path, requiredOnly.path());
    // With nothing openable the result is empty rather than falling back to a relative path.
    EXPECT_FALSE(NDILibrary::openFirstCandidate({kMissing, relative}));
}

TEST(NDILibrary, LoadsEachRuntimeVariantAsItsFunctionsAllow)
{
    struct Case {
        FakeNDIVariant variant;
        bool loaded;
        bool hasAsync, hasAudio, hasDestroy;
        bool versionWarning;
    };
    // full exports every optional function, requiredOnly none, and withoutVersion all of them but
    // lacks the version function, which only adds a warning line.
    const Case cases[] = {
        {FakeNDIVariant::full, true, true, true, true, false},
        {FakeNDIVariant::requiredOnly, true, false, false, false, false},
        {FakeNDIVariant::withoutVersion, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        FakeNDIRuntimeLibrary fake(c.variant);
        tv::test::IsolatedErrorManager errors;
        NDILogCapture log;
        const NDILibrary library({kMissing, fake.path()}, &errors.manager());
        tv::test::pumpEvents();
        const QString label = fake.path();
        EXPECT_EQ(library.isLoaded(), c.loaded) << label.toStdString();
        EXPECT_EQ(library.path(), fake.path());
        // The four required functions are set for every variant; only the optional ones follow the
        // table.
        EXPECT_NE(library.initialize, nullptr);
        EXPECT_NE(library.send_create, nullptr);
        EXPECT_NE(library.send_video_v2, nullptr);
        EXPECT_NE(library.send_destroy, nullptr);
        EXPECT_EQ(library.send_video_async_v2 != nullptr, c.hasAsync) << label.toStdString();
        EXPECT_EQ(library.util_send_send_audio_interleaved_32f != nullptr, c.hasAudio) << label.toStdString();
        EXPECT_EQ(library.destroy != nullptr, c.hasDestroy) << label.toStdString();
        // No variant reaches the error manager; a missing version function is only logged.
        EXPECT_TRUE(errors.history().isEmpty());
        QStringList expected{QStringLiteral("Found NDI SDK at ") + fake.path()};
        expected.append(c.versionWarning ? QStringLiteral("Warning: NDI SDK version function not found. Function "
                                                          "pointers may be incompatible.")
                                         : QStringLiteral("Loaded NDI SDK Version: fake 6.0"));
        expected.append(QStringLiteral("NDI SDK loaded and initialized successfully."));
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(log.errorLines.size(), c.versionWarning ? 1 : 0);
        // Initialisation runs exactly once per load.
        EXPECT_EQ(fake.state().initializeCalls, 1);
    }
}

TEST(NDILibrary, NoRuntimeAnywhereReportsNotFoundOnce)
{
    tv::test::IsolatedErrorManager errors;
    const NDILibrary library({kMissing}, &errors.manager());
    tv::test::pumpEvents();
    EXPECT_FALSE(library.isLoaded());
    // A single report, although the loader went through a candidate list.
    ASSERT_EQ(errors.history().size(), 1);
    const auto& entry = errors.history().front();
    EXPECT_EQ(entry.title, QString::fromUtf8(NDILibrary::kNotFoundTitle));
    EXPECT_EQ(entry.message, QString::fromUtf8(NDILibrary::kNotFoundMessage));
    EXPECT_EQ(entry.severity, ErrorSeverity::warning);
    EXPECT_EQ(entry.category, KnownErrorCategory::ndiConnectionLost);
    EXPECT_FALSE(entry.actionTitle);
}

TEST(NDILibrary, RuntimeWithoutSynchronousVideoSendIsIncompatibleAndClosed)
{
    const QString path = fakeNDIPath(FakeNDIVariant::withoutSendVideo);
    // Precondition: the fake must not already be mapped, or the closing check after the failed
    // load would prove nothing.
    ASSERT_FALSE(isStillOpen(path));
    tv::test::IsolatedErrorManager errors;
    const NDILibrary library({path}, &errors.manager());
    tv::test::pumpEvents();
    EXPECT_FALSE(library.isLoaded());
    // Rejection clears even the required pointers that were found.
    EXPECT_EQ(library.initialize, nullptr);
    EXPECT_EQ(library.send_create, nullptr);
    EXPECT_FALSE(isStillOpen(path));
    ASSERT_EQ(errors.history().size(), 1);
    EXPECT_EQ(errors.history().front().title, QString::fromUtf8(NDILibrary::kIncompatibleTitle));
    EXPECT_EQ(errors.history().front().message, QString::fromUtf8(NDILibrary::kIncompatibleMessage));
    EXPECT_EQ(errors.history().front().severity, ErrorSeverity::error);
}

// The inner scope destroys the NDILibrary and the fake object before the check below.
TEST(NDILibrary, FailedInitialisationKeepsFunctionsAndLibraryButReportsNothing)
{
    {
        FakeNDIRuntimeLibrary fake(FakeNDIVariant::full);
        fake.state().initializeSucceeds = false;
        tv::test::IsolatedErrorManager errors;
        const NDILibrary library({fake.path()}, &errors.manager());
        tv::test::pumpEvents();
        EXPECT_FALSE(library.isLoaded());
        EXPECT_NE(library.send_create, nullptr);
        EXPECT_TRUE(errors.history().isEmpty());
        EXPECT_EQ(fake.state().initializeCalls, 1);
    }
    // Once both objects are gone the runtime is still mapped, so the handle is kept after a failed
    // initialisation.
    EXPECT_TRUE(isStillOpen(fakeNDIPath(FakeNDIVariant::full)));
}

TEST(NDIReceiveLibrary, LoadsAllEightReceiveFunctionsOrNone)
{
    FakeNDIRuntimeLibrary fake(FakeNDIVariant::full);
    // This constructor takes only paths, with no error manager to report to.
    const tv::devices::NDIReceiveLibrary library({kMissing, fake.path()});
    EXPECT_TRUE(library.isLoaded());
    EXPECT_NE(library.recv_capture_v2, nullptr);
    EXPECT_NE(library.recv_free_video_v2, nullptr);
    const tv::devices::NDIReceiveLibrary missing({kMissing});
    EXPECT_FALSE(missing.isLoaded());
    EXPECT_EQ(missing.find_create_v2, nullptr);
}
