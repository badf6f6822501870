// The GPU passes' failure log: one line per change of the failure's text,
// none for a success, and a success re-arms the same failure.

#include "diagnostics/AppLogger.h"
#include "diagnostics/FailureLog.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::diagnostics {
namespace {

TEST(FailureLogTest, LogsOncePerChangeOfTheFailure)
{
    std::vector<AppLogger::Record> records;
    AppLogger::setSink([&](const AppLogger::Record& r) { records.push_back(r); });
    FailureLog log(AppLogger::render(), QStringLiteral("Pass: failed: "));
    log.note(QString());
    log.note(QStringLiteral("no GPU device"));
    log.note(QStringLiteral("no GPU device"));
    log.note(QStringLiteral("framebuffer incomplete"));
    log.note(QString());
    log.note(QString());
    log.note(QStringLiteral("framebuffer incomplete"));
    AppLogger::setSink(nullptr);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].message, QStringLiteral("Pass: failed: no GPU device"));
    EXPECT_EQ(records[1].message, QStringLiteral("Pass: failed: framebuffer incomplete"));
    EXPECT_EQ(records[2].message, QStringLiteral("Pass: failed: framebuffer incomplete"));
    for (const AppLogger::Record& record : records) {
        EXPECT_EQ(record.level, QtWarningMsg);
        EXPECT_EQ(record.category, QStringLiteral("Render"));
    }
}

}  // namespace
}  // namespace tv::diagnostics
