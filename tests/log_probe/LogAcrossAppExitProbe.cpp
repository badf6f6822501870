// Logs one line through an error manager while the application object
// exists and one after it is gone, waits for both writes and exits 0; the
// runtime log tests start it, as a process of its own, to see that the
// second line reaches the file and the wait returns.
//
//   tv_log_probe <log file> <settings folder>

#include "diagnostics/ErrorManager.h"

#include "platform/CrashReportSink.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QString>

#include <cstdio>
#include <memory>

using namespace tv::diagnostics;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tv_log_probe <log file> <settings folder>\n");
        return 2;
    }
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    const QString logPath = QString::fromLocal8Bit(argv[1]);
    const QDir settings(QString::fromLocal8Bit(argv[2]));

    auto defaults = tv::platform::UserDefaults::temporary();
    tv::platform::CrashReportSink crashSink{settings.filePath(QStringLiteral("CrashReports"))};
    ErrorManager::Options options;
    options.logFilePath = logPath;
    options.defaults = defaults.get();
    options.crashReportSink = &crashSink;
    ErrorManager manager(options);

    manager.log(ErrorSeverity::info, KnownErrorCategory::general, QStringLiteral("Probe"),
                QStringLiteral("while the application runs"));
    app.reset();
    manager.log(ErrorSeverity::info, KnownErrorCategory::general, QStringLiteral("Probe"),
                QStringLiteral("after the application is gone"));
    manager.waitForLogWrites();
    return 0;
}
