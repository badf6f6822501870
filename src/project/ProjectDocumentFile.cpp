/*
 * Reads a whole document through a raw descriptor, so its type and size are checked on the very
 * file that was opened, and writes through QSaveFile, so the target is replaced only on commit.
 * FileDescriptor closes the descriptor on every return path of the reader.
 */
#include "project/ProjectDocumentFile.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::project {

namespace {

QString systemError(const QString& what, int error)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

// Owns one POSIX file descriptor.
class FileDescriptor {
public:
    // Takes any value, including the -1 of a failed open, which the destructor then leaves alone.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

model::Result<QByteArray> readDocumentFile(const QString& path, std::int64_t maximumSize)
{
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO without a writer must not wait; the type
    // check below then refuses it before any read.
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return model::fail(systemError(QStringLiteral("The file \"%1\" could not be opened").arg(path), errno));
    struct stat info {};
    // fstat works on the open descriptor, not the path, so a file swapped in at the path after the
    // open cannot pass these checks.
    if (::fstat(fd.get(), &info) != 0)
        return model::fail(systemError(QStringLiteral("The file \"%1\" could not be examined").arg(path), errno));
    if (!S_ISREG(info.st_mode))
        return model::fail(QStringLiteral("\"%1\" is not a regular file.").arg(path));
    // Checked before the buffer is allocated: a 600 MiB file against the 512 MiB default limit
    // fails without a byte being read.
    if (info.st_size > maximumSize)
        return model::fail(QStringLiteral("\"%1\" is %2 bytes, above the limit of %3 bytes.")
                               .arg(path)
                               .arg(static_cast<qint64>(info.st_size))
                               .arg(maximumSize));
    QByteArray bytes(static_cast<qsizetype>(info.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        // read may return fewer bytes than asked, so the loop carries on from done until the size
        // fstat reported is filled.
        const ssize_t n = ::read(fd.get(), bytes.data() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return model::fail(systemError(QStringLiteral("The file \"%1\" could not be read").arg(path), errno));
        if (n == 0)
            break;  // shrank while reading: what was there is what we have
        done += n;
    }
    // Drops the unfilled tail when the file shrank; bytes added after the fstat are never read.
    bytes.truncate(done);
    return bytes;
}

model::Result<void> writeDocumentFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return model::fail(QStringLiteral("The file \"%1\" could not be created: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        // Discards the temporary file, so the target keeps its old content.
        file.cancelWriting();
        return model::fail(QStringLiteral("The file \"%1\" could not be written: %2").arg(path, reason));
    }
    // commit puts the finished temporary in place of the target; when it fails the old file stays
    // as it was.
    if (!file.commit())
        return model::fail(QStringLiteral("The file \"%1\" could not be saved: %2").arg(path, file.errorString()));
    return {};
}

}  // namespace tv::project
