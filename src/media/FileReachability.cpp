#include "media/FileReachability.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::media {

namespace {

model::Failure systemFailure(const QString& path, int error)
{
    return model::fail(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

// Opens and closes at once; O_NONBLOCK so that nothing waits on the entry.
int openForReading(const QByteArray& path, int extraFlags)
{
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | extraFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno;
    ::close(fd);
    return 0;
}

}  // namespace

model::Result<bool> checkFileReachability(const QUrl& url)
{
    if (!url.isLocalFile() || url.toLocalFile().isEmpty())
        return model::fail(QStringLiteral("not a local file: %1").arg(url.toDisplayString()));
    const QString path = url.toLocalFile();
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0)
        return systemFailure(path, errno);
    int error = 0;
    if (S_ISREG(info.st_mode))
        error = openForReading(encoded, 0);
    else if (S_ISDIR(info.st_mode))
        error = openForReading(encoded, O_DIRECTORY);
    if (error != 0)
        return systemFailure(path, error);
    return true;
}

}  // namespace tv::media
