#include "project/SessionRecoveryManager.h"

#include "diagnostics/AppLogger.h"
#include "platform/AppPaths.h"
#include "platform/UserDefaults.h"
#include "project/SessionRecoveryCoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::project {

namespace {

using namespace Qt::Literals::StringLiterals;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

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
    QSaveFile file(filePath_);
    if (!file.open(QIODevice::WriteOnly))
        return model::fail(file.errorString());
    if (file.write(*bytes) != bytes->size()) {
        file.cancelWriting();
        return model::fail(file.errorString());
    }
    if (!file.commit())
        return model::fail(file.errorString());
    return {};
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
