/*
 * Checks each AppError factory's title and detail message. It also checks that ErrorManager turns
 * one report into one history entry with the expected severity, category tag and banner. Further
 * tests cover the cross-thread report path and the category and severity lookup functions. Each
 * case gets a fresh manager over temporary defaults and a crash-report sink in a temp folder.
 */
#include "diagnostics/AppError.h"
#include "diagnostics/ErrorManager.h"

#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace tv::diagnostics;

namespace {

// The path contains a space, and the messages quote only the file name "clip one.mov", never the
// folders.
const QUrl kClip = QUrl::fromLocalFile(QStringLiteral("/shows/opening/clip one.mov"));

}  // namespace

TEST(AppError, TitlesMessagesSeveritiesAndCategories)
{
    // `critical` is what the test passes to reportAppError, and `severity` is what the entry
    // should show. Severity does not follow from critical alone. fileIOFailed with only a message
    // and critical true gives error, while with a reason and critical false it gives info.
    // mediaDecodeFailed with critical false still gives error.
    struct Case {
        AppError error;
        bool critical;
        const char* title;
        const char* message;
        ErrorSeverity severity;
        const char* tag;
    };
    const Case cases[] = {
        {AppError::projectSaveFailed(QStringLiteral("disk full")), true, "Failed to Save Project",
         "The project could not be saved to disk. Underlying error: disk full", ErrorSeverity::error, "[SAVE]"},
        {AppError::projectLoadFailed(QStringLiteral("gone")), true, "Failed to Load Project",
         "The project could not be loaded. It may be missing or inaccessible. Underlying error: gone",
         ErrorSeverity::error, "[SYSTEM]"},
        {AppError::projectFileCorrupted(QStringLiteral("bad json")), true, "Project File Corrupted",
         "The project file could not be read. It may be corrupted or created by an incompatible version. "
         "Underlying error: bad json",
         ErrorSeverity::error, "[SYSTEM]"},
        {AppError::bookmarkCreationFailed(kClip), true, "File Access Warning",
         "Could not create a security bookmark for 'clip one.mov'. The file may become inaccessible after you "
         "restart the app. Try moving it to a different folder.",
         ErrorSeverity::warning, "[SYSTEM]"},
        {AppError::fileIOFailed(QStringLiteral("Cannot copy")), true, "File I/O Error", "Cannot copy",
         ErrorSeverity::error, "[SYSTEM]"},
        {AppError::fileIOFailed(QStringLiteral("Cannot copy"), QStringLiteral("no space")), false, "File I/O Error",
         "Cannot copy: no space", ErrorSeverity::info, "[SYSTEM]"},
        {AppError::jsonSerializationFailed(QStringLiteral("x")), false, "Data Serialization Error", "x",
         ErrorSeverity::info, "[SYSTEM]"},
        {AppError::audioDeviceConfigurationFailed(QStringLiteral("y")), true, "Audio Configuration Error", "y",
         ErrorSeverity::error, "[SYSTEM]"},
        {AppError::invalidDataFormat(QStringLiteral("z")), true, "Invalid Data Format", "z", ErrorSeverity::error,
         "[SYSTEM]"},
        {AppError::mediaDecodeFailed(kClip), false, "Media Decode Error",
         "Failed to decode media file 'clip one.mov'. The file may be corrupt or in an unsupported format.",
         ErrorSeverity::error, "[DECODE-FAIL]"},
        {AppError::mediaDecodeFailed(kClip, QStringLiteral("no codec")), false, "Media Decode Error",
         "Failed to decode media file 'clip one.mov': no codec", ErrorSeverity::error, "[DECODE-FAIL]"},
        {AppError::bookmarkResolutionFailed(), true, "Failed to Resolve File Location",
         "Could not locate the project file. It may have been moved, renamed, or deleted.", ErrorSeverity::error,
         "[SYSTEM]"},
    };
    tv::test::TempFolder folder;
    auto defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink sink(folder.filePath(QStringLiteral("spool")));
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.title(), QString::fromUtf8(c.title));
        EXPECT_EQ(c.error.detailMessage(), QString::fromUtf8(c.message));
        ErrorManager::Options options;
        options.defaults = defaults.get();
        options.crashReportSink = &sink;
        // A new manager per case keeps the history at exactly one entry.
        ErrorManager manager(options);
        manager.reportAppError(c.error, c.critical);
        ASSERT_EQ(manager.errorHistory().size(), 1);
        const ErrorLogEntry& e = manager.errorHistory().front();
        EXPECT_EQ(e.severity, c.severity) << c.title;
        EXPECT_EQ(logTag(e.category), QLatin1StringView(c.tag)) << c.title;
        EXPECT_EQ(e.title, QString::fromUtf8(c.title));
        EXPECT_FALSE(e.actionTitle.has_value());
        // A banner is expected for warning and error severities, and none for info.
        EXPECT_EQ(manager.activeBanner().has_value(), c.severity != ErrorSeverity::info) << c.title;
    }
}

TEST(AppError, ReportOnMainThreadHopsToTheSharedManager)
{
    ErrorManager& shared = ErrorManager::shared();
    // The shared manager is cleared first, so the wait below can look for exactly one entry.
    shared.clearHistory();
    std::thread worker([] { reportOnMainThread(AppError::bookmarkCreationFailed(kClip)); });
    worker.join();
    // The entry appears only after the hop to the main thread. That is why the test waits instead
    // of checking straight after join.
    ASSERT_TRUE(tv::test::waitUntil([&] { return shared.errorHistory().size() == 1; }));
    EXPECT_EQ(shared.errorHistory().front().title, QStringLiteral("File Access Warning"));
    EXPECT_EQ(shared.errorHistory().front().severity, ErrorSeverity::warning);
}

TEST(KnownErrorCategory, TitlesRoundTripAndTagsAreBracketed)
{
    EXPECT_EQ(allErrorCategories().size(), 21u);
    for (KnownErrorCategory category : allErrorCategories()) {
        EXPECT_EQ(knownErrorCategoryFromTitle(title(category)), category);
        EXPECT_TRUE(logTag(category).startsWith(u'[') && logTag(category).endsWith(u']'));
    }
    // Two categories share one tag, so tags are not unique, unlike titles.
    EXPECT_EQ(logTag(KnownErrorCategory::syphonError), logTag(KnownErrorCategory::syphonOutputError));
    EXPECT_FALSE(knownErrorCategoryFromTitle(u"[SYSTEM]").has_value());
    EXPECT_EQ(errorSeverityFromString(u"WARNING"), ErrorSeverity::warning);
    // Severity parsing is case-sensitive: "WARNING" parses but "warning" does not.
    EXPECT_FALSE(errorSeverityFromString(u"warning").has_value());
}
