#include "diagnostics/RuntimeLogFile.h"

#include "platform/SerialQueue.h"
#include "platform/TaskThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <charconv>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::diagnostics {

QByteArray formatLogLine(const ErrorLogEntry& entry, const QDateTime& now)
{
    // Broken down by hand from the epoch: QDateTime formatting follows the
    // locale's digits and calendar, and the line must not.
    const std::time_t seconds = static_cast<std::time_t>(now.toSecsSinceEpoch());
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d +0000] [", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
    QByteArray line;
    line.reserve(96 + entry.title.size() + entry.message.size());
    line += stamp;
    line += toString(entry.severity).toLatin1();
    line += "] ";
    line += logTag(entry.category).toLatin1();
    line += ' ';
    line += entry.title.toUtf8();
    line += ": ";
    line += entry.message.toUtf8();
    line += '\n';
    return line;
}

QString rotatedLogPath(const QString& logPath, int n)
{
    const QFileInfo info(logPath);
    const QString suffix = info.suffix();
    QString base = info.fileName();
    if (!suffix.isEmpty())
        base.chop(suffix.size() + 1);
    QString name = base + QLatin1Char('.') + QString::number(n);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

platform::TaskThread& logDiskQueue()
{
    // Kept for the life of the process; never destroyed, so lines queued
    // while the process exits are not torn down under the writer.
    static auto* queue =
        new platform::TaskThread(platform::SerialQueue::shortThreadName(QString::fromLatin1(kLogDiskQueueLabel)));
    return *queue;
}

RuntimeLogWriter::~RuntimeLogWriter() { closeFile(); }

void RuntimeLogWriter::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void RuntimeLogWriter::rotateIfNeeded(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        rotateIfNeeded(path, st);
}

bool RuntimeLogWriter::rotateIfNeeded(const QString& path, const struct stat& st)
{
    if (static_cast<std::uint64_t>(st.st_size) < kLogRotationThreshold)
        return false;
    closeFile();
    QFile::remove(rotatedLogPath(path, kRotatedLogCopies));
    for (int n = kRotatedLogCopies - 1; n >= 1; --n) {
        const QString from = rotatedLogPath(path, n);
        if (QFile::exists(from))
            QFile::rename(from, rotatedLogPath(path, n + 1));
    }
    QFile::rename(path, rotatedLogPath(path, 1));
    return true;
}

bool RuntimeLogWriter::write(const QString& path, const QByteArray& data)
{
    if (path != openPath_) {
        closeFile();
        openPath_ = path;
        nativePath_ = QFile::encodeName(path);
    }
    // One attribute read per line serves the rotation test, the existence
    // test and the check that the open file is still the one at the path.
    struct stat onDisk {};
    bool exists = ::stat(nativePath_.constData(), &onDisk) == 0;
    if (exists && rotateIfNeeded(path, onDisk))
        exists = false;
    const bool written = exists ? appendToOpenFile(onDisk, data) : createFile(path, data);
    if (!written)
        ++droppedWrites_;
    return written;
}

bool RuntimeLogWriter::appendToOpenFile(const struct stat& onDisk, const QByteArray& data)
{
    const bool sameFile = fd_ >= 0 && static_cast<std::uint64_t>(onDisk.st_dev) == device_
                          && static_cast<std::uint64_t>(onDisk.st_ino) == inode_;
    if (!sameFile) {
        closeFile();
        fd_ = ::open(nativePath_.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        struct stat opened {};
        if (::fstat(fd_, &opened) != 0) {
            closeFile();
            return false;
        }
        device_ = static_cast<std::uint64_t>(opened.st_dev);
        inode_ = static_cast<std::uint64_t>(opened.st_ino);
    }
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, bytes, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            closeFile();
            return false;
        }
        bytes += n;
        left -= n;
    }
    return true;
}

bool RuntimeLogWriter::createFile(const QString& path, const QByteArray& data)
{
    closeFile();
    // A new file appears whole or not at all.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

LogExportResult exportLogFile(const std::optional<QString>& logPath, const QString& destination)
{
    if (!logPath || !QFile::exists(*logPath)) {
        return {LogExportResult::Outcome::noLogFile, QStringLiteral("No Log File Found"),
                QStringLiteral("There are no saved runtime logs to export yet.")};
    }
    QFile source(*logPath);
    // QFile::copy never replaces an existing destination.
    if (QFile::exists(destination)) {
        return {LogExportResult::Outcome::failed, QStringLiteral("Export Failed"),
                QStringLiteral("Could not export log: ")
                    + QStringLiteral("A file named \u201C%1\u201D already exists.").arg(QFileInfo(destination).fileName())};
    }
    if (!source.copy(destination)) {
        return {LogExportResult::Outcome::failed, QStringLiteral("Export Failed"),
                QStringLiteral("Could not export log: ") + source.errorString()};
    }
    return {};
}

QString suggestedLogExportFileName(double secondsSince1970)
{
    char digits[64];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, secondsSince1970);
    QString text = ec == std::errc() ? QString::fromLatin1(digits, end - digits) : QStringLiteral("0");
    // Printed the way a double prints itself: an integral value keeps ".0".
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return QStringLiteral("TessaroVanta_ErrorLog_") + text + QStringLiteral(".txt");
}

}  // namespace tv::diagnostics
