#include "platform/VolumeMonitor.h"

#include <QByteArrayList>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tv::platform {

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok && value >= 0 && value < 256) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromUtf8(out);
}

}  // namespace

QStringList VolumeMonitor::volumesFromMountInfo(const QByteArray& mountInfo)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
    // mount point is the fifth field; after the lone "-" come the file
    // system type and the source.
    QStringList volumes;
    for (const QByteArray& line : mountInfo.split('\n')) {
        const QByteArrayList fields = line.simplified().split(' ');
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"));
        if (fields.size() < 5 || separator < 6 || separator + 2 >= fields.size())
            continue;
        volumes.append(QStringLiteral("%1 on %2 (%3)")
                           .arg(unescapeMountField(fields[separator + 2]), unescapeMountField(fields[4]),
                                unescapeMountField(fields[separator + 1])));
    }
    return volumes;
}

VolumeMonitor::VolumeMonitor(QString mountTablePath, QObject* parent) : QObject(parent), path_(std::move(mountTablePath))
{
    fd_ = ::open(path_.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        errorString_ = QStringLiteral("cannot open %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    volumes_ = readVolumes();
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, &VolumeMonitor::mountTableSignalled);
}

VolumeMonitor::~VolumeMonitor()
{
    delete notifier_;  // before its descriptor closes
    notifier_ = nullptr;
    if (fd_ >= 0)
        ::close(fd_);
}

VolumeMonitor& VolumeMonitor::shared()
{
    // Never destroyed: it must not outlive the event dispatcher it uses.
    static auto* monitor = new VolumeMonitor;
    return *monitor;
}

QStringList VolumeMonitor::readVolumes()
{
    // Reading the table from its start also acknowledges the change.
    QByteArray text;
    if (::lseek(fd_, 0, SEEK_SET) < 0)
        return volumes_;
    char chunk[16384];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return volumes_;  // keep the last good table rather than announce a bogus change
        if (n == 0)
            break;
        text.append(chunk, n);
    }
    return volumesFromMountInfo(text);
}

void VolumeMonitor::mountTableSignalled()
{
    QStringList volumes = readVolumes();
    if (volumes == volumes_)
        return;
    volumes_ = std::move(volumes);
    Q_EMIT volumesChanged();
}

}  // namespace tv::platform
