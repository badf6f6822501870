/*
 * Resolves the three application folders, each always returned as a cleaned absolute path. A
 * folder comes from the process-wide override root when one is set and otherwise from the standard
 * locations. The override is one string behind a read-write lock, so any thread can set or read
 * it. Nothing here creates a folder except ensureFolder.
 */
#include "platform/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QStandardPaths>
#include <QWriteLocker>

namespace tv::platform {

namespace {

const QString kSupportOverrideName = QStringLiteral("ApplicationSupport");
const QString kLogOverrideName = QStringLiteral("Logs");
const QString kConfigOverrideName = QStringLiteral("Config");

QReadWriteLock& overrideLock()
{
    static QReadWriteLock lock;
    return lock;
}

QString& overrideRoot()
{
    static QString root;  // guarded by overrideLock()
    return root;
}

// The override root joined with `name`, or empty when no override is set.
QString overridden(const QString& name)
{
    const QReadLocker locker(&overrideLock());
    const QString& root = overrideRoot();
    // An empty root means no override. For example, the root /tmp/t with the name "Logs" gives
    // /tmp/t/Logs.
    return root.isEmpty() ? QString() : QDir(root).filePath(name);
}

// A relative path resolves against the current folder, and cleanPath removes "." and ".." segments
// and repeated separators.
QString absolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QString stateHome()
{
    // The base-directory rules say a relative value must be ignored.
    const QString fromEnvironment = qEnvironmentVariable("XDG_STATE_HOME");
    if (!fromEnvironment.isEmpty() && QDir::isAbsolutePath(fromEnvironment))
        return fromEnvironment;
    return QDir(QDir::homePath()).filePath(QStringLiteral(".local/state"));
}

}  // namespace

QString AppPaths::applicationSupportFolder()
{
    const QString o = overridden(kSupportOverrideName);
    return absolute(o.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : o);
}

QString AppPaths::logFolder()
{
    const QString o = overridden(kLogOverrideName);
    // Without an override, the log folder is the state home joined with kLogFolderName.
    return absolute(o.isEmpty() ? QDir(stateHome()).filePath(QString::fromUtf8(kLogFolderName)) : o);
}

QString AppPaths::configFolder()
{
    const QString o = overridden(kConfigOverrideName);
    return absolute(o.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) : o);
}

void AppPaths::setRootOverride(const QString& root)
{
    const QWriteLocker locker(&overrideLock());
    // The root is made absolute once here, so a later change of the current folder does not move
    // the override.
    overrideRoot() = root.isEmpty() ? QString() : absolute(root);
}

QString AppPaths::rootOverride()
{
    const QReadLocker locker(&overrideLock());
    return overrideRoot();
}

model::Result<void> AppPaths::ensureFolder(const QString& path)
{
    if (path.isEmpty())
        return model::fail(QStringLiteral("No folder was given to create."));
    const QFileInfo info(path);
    // An existing file at the path fails before mkpath is tried.
    if (info.exists() && !info.isDir())
        return model::fail(QStringLiteral("\"%1\" exists and is not a folder.").arg(path));
    // An existing folder succeeds without creating anything; otherwise mkpath also creates the
    // missing parents.
    if (info.isDir() || QDir().mkpath(path))
        return {};
    return model::fail(QStringLiteral("The folder \"%1\" could not be created.").arg(path));
}

}  // namespace tv::platform
