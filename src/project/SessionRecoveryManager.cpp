#include "project/SessionRecoveryManager.h"

#include "diagnostics/AppLogger.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "project/SessionRecoveryCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::project {

namespace {

using namespace Qt::Literals::StringLiterals;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Names the temporary file of one snapshot write: the snapshot's name, the
// writing process and a count within it. A process killed mid-write leaves
// it behind; the next start removes it by this name (see
// removeLeftoverTemporaryFiles).
QString temporaryFilePath(const QString& filePath)
{
    static std::atomic<std::uint64_t> writes{0};
    return filePath + u".%1-%2.tmp"_s.arg(::getpid()).arg(writes.fetch_add(1));
}

// The bytes go to a temporary file beside `filePath`, reach the disk, and
// the file is renamed over `filePath`: a reader sees the old snapshot or
// the new one, never a part.
model::Result<void> writeReplacing(const QString& filePath, const QByteArray& bytes)
{
    const QString temporary = temporaryFilePath(filePath);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return model::fail(file.errorString());
    const auto discard = [&file](QString failure) {
        file.close();
        file.remove();
        return model::fail(std::move(failure));
    };
    if (file.write(bytes) != bytes.size() || !file.flush())
        return discard(file.errorString());
    if (::fsync(file.handle()) != 0)
        return discard(errnoText(errno));
    file.close();
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(filePath).constData()) != 0) {
        const QString failure = errnoText(errno);
        QFile::remove(temporary);
        return model::fail(failure);
    }
    return {};
}

// Whether process `pid` is still running (a snapshot it is writing must
// stay).
bool isRunning(qint64 pid)
{
    return pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

model::Result<QByteArray> readBoundedRegularFile(const QString& path, qint64 maximumSize)
{
    // O_NONBLOCK: a FIFO put in the file's place must not stall the open;
    // the descriptor is then checked, not the name, so a swap after the
    // check changes nothing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return model::fail(errnoText(errno));
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return model::fail(file.errorString());
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return model::fail(errnoText(errno));
    if (!S_ISREG(info.st_mode))
        return model::fail(u"not a regular file"_s);
    if (info.st_size > maximumSize)
        return model::fail(u"the file is %1 bytes, above the limit of %2 bytes"_s.arg(info.st_size).arg(maximumSize));
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Read in pieces up to one byte past the limit: QIODevice::read(n)
    // allocates all n bytes first, 512 MB for a snapshot of a few KB.
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(std::min<qint64>(info.st_size, maximumSize) + 1));
    constexpr qint64 kPiece = qint64{1} << 20;
    while (bytes.size() <= maximumSize) {
        const QByteArray piece = file.read(std::min<qint64>(kPiece, maximumSize + 1 - bytes.size()));
        if (file.error() != QFileDevice::NoError)
            return model::fail(file.errorString());
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > maximumSize)
        return model::fail(u"the file grew above the limit of %1 bytes while read"_s.arg(maximumSize));
    return bytes;
}

SnapshotWriter::SnapshotWriter(QString folder, QString filePath, std::shared_ptr<SnapshotGenerationGuard> guard)
    : folder_(std::move(folder)), filePath_(std::move(filePath)), guard_(std::move(guard))
{
}

model::Result<void> SnapshotWriter::write(const model::SessionRecoveryData& data,
                                          std::uint64_t capturedGeneration) const
{
    if (auto made = platform::AppPaths::ensureFolder(folder_); !made)
        return made.failure();
    model::Result<QByteArray> bytes = encodeSessionRecovery(data);
    if (!bytes)
        return bytes.failure();

    const std::lock_guard lock(guard_->mutex);
    if (guard_->generation != capturedGeneration)
        return {};  // cleared since the capture: the show it holds is gone
    return writeReplacing(filePath_, *bytes);
}

SessionRecoveryManager::SessionRecoveryManager(platform::UserDefaults& defaults, QString folder)
    : defaults_(defaults), folder_(folder.isEmpty() ? defaultFolder() : std::move(folder))
{
}

QString SessionRecoveryManager::defaultFolder()
{
    const QString support = platform::AppPaths::applicationSupportFolder();
    if (support.isEmpty())
        return QDir::tempPath() + u"/Tessaro Vanta/Autosave"_s;
    return support + u"/Autosave"_s;
}

QString SessionRecoveryManager::snapshotFilePath() const
{
    return folder_ + QLatin1Char('/') + QLatin1StringView(kSnapshotFileName);
}

bool SessionRecoveryManager::hasRecoverableSession()
{
    return defaults_.boolValue(QLatin1StringView(kSessionActiveKey)).value_or(false)
           && QFileInfo::exists(snapshotFilePath());
}

std::optional<model::SessionRecoveryData> SessionRecoveryManager::loadSnapshot()
{
    const QString path = snapshotFilePath();
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 && errno == ENOENT)
        return std::nullopt;
    model::Result<QByteArray> bytes = readBoundedRegularFile(path, kMaximumSnapshotSize);
    model::Result<model::SessionRecoveryData> data =
        bytes ? decodeSessionRecovery(*bytes) : model::Result<model::SessionRecoveryData>(bytes.failure());
    if (!data) {
        qCCritical(diagnostics::AppLogger::fileIO()).noquote()
            << QString::fromLatin1(kDecodeFailureFormat).arg(data.error());
        return std::nullopt;
    }
    return std::move(*data);
}

void SessionRecoveryManager::clearSnapshot()
{
    const std::lock_guard lock(guard_->mutex);
    ++guard_->generation;
    QFile::remove(snapshotFilePath());  // a file that will not go is left: the generation moved on anyway
}

int SessionRecoveryManager::removeLeftoverTemporaryFiles()
{
    // Ours only: the snapshot's name, a process id that no longer runs and
    // a count, as temporaryFilePath makes them. (QSaveFile's six random
    // letters, which earlier versions left, cannot be told from a name an
    // operator gave a copy, "session_recovery.json.backup".)
    static const QRegularExpression leftover(
        u"^"_s + QRegularExpression::escape(QLatin1StringView(kSnapshotFileName)) + u"\\.(\\d+)-\\d+\\.tmp$"_s);
    const QDir folder(folder_);
    int removed = 0;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = leftover.match(name);
        if (!match.hasMatch() || isRunning(match.captured(1).toLongLong()))
            continue;
        if (QFile::remove(folder.filePath(name)))
            ++removed;
    }
    return removed;
}

void SessionRecoveryManager::setSessionActive(bool active)
{
    if (auto stored = defaults_.setBool(QLatin1StringView(kSessionActiveKey), active); !stored)
        qCWarning(diagnostics::AppLogger::fileIO()).noquote()
            << u"[SessionRecovery] Could not store the running-session marker: "_s + stored.error();
}

std::uint64_t SessionRecoveryManager::currentGeneration() const
{
    const std::lock_guard lock(guard_->mutex);
    return guard_->generation;
}

SnapshotWriter SessionRecoveryManager::writer() const { return SnapshotWriter(folder_, snapshotFilePath(), guard_); }

}  // namespace tv::project
