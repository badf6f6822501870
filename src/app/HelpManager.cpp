/*
 * Resolves the help folders once, at construction, from the options or from the running program.
 * It probes a fixed list of paths for the user manual and opens the first one that exists, falling
 * back to the product web site. It also builds a mailto URL that carries the version, the build
 * and the system description. All opening goes through the injected workspace, or the system one
 * when none is injected.
 */
#include "app/HelpManager.h"

#include "app/BuildInfo.h"
#include "diagnostics/AppLogger.h"
#include "platform/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QUrlQuery>

namespace tv::app {

namespace {

// Relative to programFolder and resolved with cleanPath. For example, "/opt/tv/bin" becomes
// "/opt/tv/share/tessaro-vanta".
constexpr const char* kInstalledFolderFromProgram = "../share/tessaro-vanta";

}  // namespace

// Leaves the folders empty so that the other constructor derives them from the running
// application.
HelpManager::HelpManager()
    : HelpManager([] {
          Options options;
          options.websiteURL = QString::fromUtf8(build_info::kWebsiteURL);
          options.supportAddress = QString::fromUtf8(build_info::kSupportAddress);
          options.version = QString::fromLatin1(build_info::kVersion);
          options.build = QString::fromLatin1(build_info::kBuildNumber);
          return options;
      }())
{
}

HelpManager::HelpManager(Options options) : options_(std::move(options))
{
    // applicationDirPath needs an application object. Without one, both folders stay empty and the
    // manual is searched for only in the working directory.
    if (options_.programFolder.isEmpty() && QCoreApplication::instance())
        options_.programFolder = QCoreApplication::applicationDirPath();
    if (options_.installedFolder.isEmpty() && !options_.programFolder.isEmpty())
        options_.installedFolder =
            QDir::cleanPath(options_.programFolder + QLatin1Char('/') + QString::fromLatin1(kInstalledFolderFromProgram));
}

QString HelpManager::appVersion() const
{
    return options_.version.isEmpty() ? QStringLiteral("1.0") : options_.version;
}

QString HelpManager::buildNumber() const { return options_.build.isEmpty() ? QStringLiteral("1") : options_.build; }

std::optional<QUrl> HelpManager::productWebsiteURL() const
{
    // A bare host name without a scheme parses as relative, so it gives none, just as an empty or
    // malformed string does.
    const QUrl url(options_.websiteURL, QUrl::StrictMode);
    if (options_.websiteURL.isEmpty() || !url.isValid() || url.isRelative())
        return std::nullopt;
    return url;
}

std::optional<QUrl> HelpManager::userManualURL() const
{
    const QString name = QString::fromLatin1(kManualFileName);
    const QString current = options_.currentFolder.isEmpty() ? QDir::currentPath() : options_.currentFolder;
    QStringList candidates;
    if (!options_.installedFolder.isEmpty())
        candidates << QDir(options_.installedFolder).filePath(name);
    if (!options_.programFolder.isEmpty()) {
        candidates << QDir(options_.programFolder).filePath(name);
        // One folder above the program. For example, "/opt/tv/bin" leads to
        // "/opt/tv/USER_MANUAL.html".
        candidates << QDir(QDir::cleanPath(options_.programFolder + QStringLiteral("/.."))).filePath(name);
    }
    candidates << QDir(current).filePath(name);
    candidates << QDir(current).filePath(QString::fromLatin1(kProductFolderName) + QLatin1Char('/') + name);
    // The candidates are tried in the order they were added, and the first regular file wins.
    // Directories and missing paths are skipped.
    for (const QString& candidate : std::as_const(candidates)) {
        if (QFileInfo(candidate).isFile())
            return QUrl::fromLocalFile(QDir::cleanPath(candidate));
    }
    return std::nullopt;
}

bool HelpManager::openUserManual() const
{
    // Falls back to the web site when there is no manual or the workspace refuses to open it. The
    // log line is written only on success.
    if (const std::optional<QUrl> manual = userManualURL(); manual && workspace().openUrl(*manual)) {
        qCInfo(diagnostics::AppLogger::render(), "[HelpManager] Opened User Manual at %s",
               qUtf8Printable(manual->toLocalFile()));
        return true;
    }
    return openWebsite();
}

bool HelpManager::openWebsite() const
{
    const std::optional<QUrl> website = productWebsiteURL();
    // Returns false without touching the workspace. The notice is shown only when one is set.
    if (!website) {
        if (options_.notice)
            options_.notice(QString::fromLatin1(kNoWebsiteText));
        return false;
    }
    return workspace().openUrl(*website);
}

std::optional<QUrl> HelpManager::supportMailURL(const QString& subject) const
{
    // With no support address, no URL is built at all.
    if (options_.supportAddress.isEmpty())
        return std::nullopt;
    const QString system = options_.systemDescription.isEmpty() ? runningSystemDescription() : options_.systemDescription;
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(options_.supportAddress);
    QUrlQuery query;
    // QUrlQuery leaves '+', '&' and '=' of a value as they are; a mail
    // client would read them as a space or a new field.
    auto encoded = [](const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    // A subject of "Help", version "2.1" and build "7" gives "Help (v2.1 build 7)".
    query.addQueryItem(QStringLiteral("subject"),
                       encoded(subject + QStringLiteral(" (v") + appVersion() + QStringLiteral(" build ") + buildNumber()
                               + QLatin1Char(')')));
    // The two leading newlines leave room for the user's text above the separator, the app line
    // and the system line.
    query.addQueryItem(QStringLiteral("body"),
                       encoded(QStringLiteral("\n\n---\nApp: Tessaro Vanta ") + appVersion() + QStringLiteral(" (Build ")
                               + buildNumber() + QStringLiteral(")\n") + system));
    url.setQuery(query);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void HelpManager::contactSupport(const QString& subject) const
{
    // The workspace's result is ignored, and no notice follows a failed open.
    if (const std::optional<QUrl> mail = supportMailURL(subject)) {
        (void)workspace().openUrl(*mail);
        return;
    }
    // The notice fires only for a missing address. An address that yields an invalid URL ends here
    // silently.
    if (options_.supportAddress.isEmpty() && options_.notice)
        options_.notice(QString::fromLatin1(kNoSupportAddressText));
}

QString HelpManager::runningSystemDescription()
{
    return QStringLiteral("OS: ") + QSysInfo::prettyProductName() + QStringLiteral(", Linux ")
           + QSysInfo::kernelVersion();
}

platform::Workspace& HelpManager::workspace() const
{
    // The injected workspace is used when set, otherwise the system one.
    return options_.workspace ? *options_.workspace : platform::Workspace::system();
}

}  // namespace tv::app
