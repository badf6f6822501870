#pragma once
// An error manager for tests: no log file, banners that stay until
// dismissed, user defaults and a crash-report spool of its own in a
// temporary folder. Main thread.

#include "diagnostics/ErrorManager.h"
#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"
#include "support/TestSupport.h"

#include <QList>

#include <chrono>
#include <memory>

namespace tv::test {

class IsolatedErrorManager {
public:
    IsolatedErrorManager() : manager_(options()) {}

    [[nodiscard]] diagnostics::ErrorManager& manager() { return manager_; }
    [[nodiscard]] const QList<diagnostics::ErrorLogEntry>& history() const { return manager_.errorHistory(); }

private:
    diagnostics::ErrorManager::Options options()
    {
        diagnostics::ErrorManager::Options o;
        o.errorBannerDuration = std::chrono::hours(1);
        o.otherBannerDuration = std::chrono::hours(1);
        o.defaults = defaults_.get();
        o.crashReportSink = &sink_;
        return o;
    }

    TempFolder folder_;
    std::unique_ptr<platform::UserDefaults> defaults_ = platform::UserDefaults::temporary();
    platform::CrashReportSink sink_{folder_.filePath(QStringLiteral("CrashReports"))};
    diagnostics::ErrorManager manager_;
};

}  // namespace tv::test
