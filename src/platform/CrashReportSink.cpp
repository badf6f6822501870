/*
 * Spools breadcrumbs and non-fatal error records as local files. Each public call locks mutex_,
 * and the Locked helpers expect it to be held already. Breadcrumbs are one escaped line each in a
 * log that is rewritten whole and atomically on each add, keeping the newest kMaxBreadcrumbs. Each
 * record is one compact JSON file named by UTC time and a UUID, carrying the breadcrumbs read at
 * that moment; after each write, the oldest records beyond kMaxSpooledRecords are removed. The
 * spool is an explicit folder, the harness's temporary folder, or looked up through AppPaths at
 * each call.
 */
#include "platform/CrashReportSink.h"

#include "platform/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

#include <utility>

namespace tv::platform {

namespace {

// Record files are named "nonfatal-<UTC time>-<uuid>.json" so that sorting
// by name sorts by age.
const QString kRecordPrefix = QStringLiteral("nonfatal-");
// The time format is fixed-width and zero-padded with the year first, so name order follows time
// to the millisecond; records written in the same millisecond order by their UUID instead.
const QString kRecordSuffix = QStringLiteral(".json");
const QString kRecordTimeFormat = QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'");

// One breadcrumb per line: backslash, line feed and carriage return are
// written as \\, \n and \r.
QString escapeLine(const QString& line)
{
    QString escaped;
    escaped.reserve(line.size());
    // Per character, so the text "a", line feed, "b" is stored as a, backslash, n, b, and
    // splitting the log on line feeds never cuts an entry.
    for (const QChar c : line) {
        if (c == u'\\')
            escaped += QStringLiteral("\\\\");
        else if (c == u'\n')
            escaped += QStringLiteral("\\n");
        else if (c == u'\r')
            escaped += QStringLiteral("\\r");
        else
            escaped += c;
    }
    return escaped;
}

QString unescapeLine(const QString& line)
{
    QString plain;
    plain.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A lone backslash at the end is kept as it is; any escaped character other than n or r
        // stands for itself, so two backslashes give one.
        if (c != u'\\' || i + 1 == line.size()) {
            plain += c;
            continue;
        }
        const QChar next = line.at(++i);
        plain += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
    }
    return plain;
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the old file
    // stays whole when a write fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace

CrashReportSink::CrashReportSink() = default;

// An empty folder here makes the sink follow AppPaths, like the default constructor.
CrashReportSink::CrashReportSink(QString spoolFolder) : explicitSpoolFolder_(std::move(spoolFolder)) {}

// ownedSpool_ is declared before explicitSpoolFolder_, so it already holds the folder when
// filePath() is called; the fields' order must stay that way.
CrashReportSink::CrashReportSink(std::unique_ptr<QTemporaryDir> ownedSpool)
    : ownedSpool_(std::move(ownedSpool)),
      explicitSpoolFolder_(ownedSpool_->filePath(QString::fromUtf8(kSpoolFolderName)))
{
}

CrashReportSink::~CrashReportSink() = default;

CrashReportSink& CrashReportSink::shared()
{
    // Made once, thread-safely; destroyed at exit, which removes a harness spool.
    static const std::unique_ptr<CrashReportSink> sink = [] {
        // Any value but exactly "1", unset included, uses the user's spool.
        if (qEnvironmentVariable("TV_TEST_HARNESS") != QLatin1String("1"))
            return std::make_unique<CrashReportSink>();
        auto folder = std::make_unique<QTemporaryDir>(
            QDir::temp().filePath(QStringLiteral("tessaro-vanta-crash-reports-XXXXXX")));
        // Without a temporary folder, a spool below a device file (which
        // cannot be created) keeps the user's spool out of reach: every
        // write then fails quietly.
        if (!folder->isValid())
            return std::make_unique<CrashReportSink>(QStringLiteral("/dev/null/CrashReports"));
        // The constructor is private, so std::make_unique cannot reach it.
        return std::unique_ptr<CrashReportSink>(new CrashReportSink(std::move(folder)));
    }();
    return *sink;
}

QString CrashReportSink::spoolFolder() const
{
    const std::lock_guard lock(mutex_);
    return spoolFolderLocked();
}

QString CrashReportSink::spoolFolderLocked() const
{
    if (!explicitSpoolFolder_.isEmpty())
        return explicitSpoolFolder_;
    // Looked up on each call, so a change of the application-support folder takes effect on the
    // next call.
    return QDir(AppPaths::applicationSupportFolder()).filePath(QString::fromUtf8(kSpoolFolderName));
}

void CrashReportSink::setCollectionEnabled(bool enabled)
{
    const std::lock_guard lock(mutex_);
    collectionEnabled_ = enabled;
}

bool CrashReportSink::isCollectionEnabled() const
{
    const std::lock_guard lock(mutex_);
    return collectionEnabled_;
}

// ---- breadcrumbs -----------------------------------------------------------------

QStringList CrashReportSink::readBreadcrumbsLocked() const
{
    QFile file(QDir(spoolFolderLocked()).filePath(QString::fromUtf8(kBreadcrumbFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    // The final line feed leaves an empty last piece, which is skipped below; a missing file gives
    // an empty list.
    const QList<QByteArray> raw = file.readAll().split('\n');
    for (const QByteArray& line : raw)
        if (!line.isEmpty())
            lines.append(unescapeLine(QString::fromUtf8(line)));
    // The file never holds more than the cap unless someone else wrote it.
    if (lines.size() > kMaxBreadcrumbs)
        lines = lines.mid(lines.size() - kMaxBreadcrumbs);
    return lines;
}

QStringList CrashReportSink::breadcrumbs() const
{
    const std::lock_guard lock(mutex_);
    return readBreadcrumbsLocked();
}

bool CrashReportSink::addBreadcrumb(const QString& line)
{
    const std::lock_guard lock(mutex_);
    if (!collectionEnabled_)
        return false;
    const QString folder = spoolFolderLocked();
    if (!AppPaths::ensureFolder(folder))
        return false;

    QStringList lines = readBreadcrumbsLocked();
    lines.append(line);
    // 200 stored lines plus the new one make 201, and mid(1) drops the oldest.
    if (lines.size() > kMaxBreadcrumbs)
        lines = lines.mid(lines.size() - kMaxBreadcrumbs);

    QByteArray bytes;
    for (const QString& l : std::as_const(lines))
        bytes += escapeLine(l).toUtf8() + '\n';
    return writeAtomically(QDir(folder).filePath(QString::fromUtf8(kBreadcrumbFileName)), bytes);
}

// ---- non-fatal records ------------------------------------------------------------

QStringList CrashReportSink::recordFilesLocked() const
{
    return QDir(spoolFolderLocked())
        .entryList({kRecordPrefix + QLatin1Char('*') + kRecordSuffix}, QDir::Files | QDir::Hidden, QDir::Name);
}

bool CrashReportSink::recordNonFatal(const QString& domain, int code, const QMap<QString, QString>& userInfo)
{
    const std::lock_guard lock(mutex_);
    if (!collectionEnabled_)
        return false;
    const QString folder = spoolFolderLocked();
    if (!AppPaths::ensureFolder(folder))
        return false;

    QJsonObject info;
    // The user info is stored as JSON strings, in the map's key order.
    for (auto it = userInfo.constBegin(); it != userInfo.constEnd(); ++it)
        info.insert(it.key(), it.value());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QJsonObject record{
        {QStringLiteral("domain"), domain},
        {QStringLiteral("code"), code},
        {QStringLiteral("userInfo"), info},
        {QStringLiteral("time"), now.toString(Qt::ISODateWithMs)},
        {QStringLiteral("breadcrumbs"), QJsonArray::fromStringList(readBreadcrumbsLocked())},
    };
    const QString name = kRecordPrefix + now.toString(kRecordTimeFormat) + QLatin1Char('-')
                         + QUuid::createUuid().toString(QUuid::WithoutBraces) + kRecordSuffix;
    if (!writeAtomically(QDir(folder).filePath(name), QJsonDocument(record).toJson(QJsonDocument::Compact)))
        return false;

    const QStringList records = recordFilesLocked();
    // With 502 files sorted oldest first, i takes 0 and 1, removing the two oldest and leaving
    // 500. Removal failures are ignored and the call still returns true.
    for (qsizetype i = 0; i + kMaxSpooledRecords < records.size(); ++i)
        QFile::remove(QDir(folder).filePath(records.at(i)));
    return true;
}

int CrashReportSink::unsentReportCount() const
{
    const std::lock_guard lock(mutex_);
    // Counts only files named like records; the breadcrumb log is not counted.
    return static_cast<int>(recordFilesLocked().size());
}

bool CrashReportSink::deleteUnsentReports()
{
    const std::lock_guard lock(mutex_);
    QDir spool(spoolFolderLocked());
    // A spool that does not exist counts as already empty.
    if (!spool.exists())
        return true;
    bool removedAll = true;
    const QFileInfoList entries = spool.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A symbolic link to a folder is removed as a link without being followed, so nothing
        // outside the spool is deleted.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                  : QFile::remove(entry.filePath());
        // Goes on after a failure, so that as much as possible is removed.
        removedAll = removedAll && removed;
    }
    return removedAll;
}

}  // namespace tv::platform
