/*
 * Makes and resolves file bookmarks as byte strings. make() checks that the file can be read and
 * stats it, then packs the magic, version, device, inode and UTF-8 absolute path, little-endian;
 * create() is make() without the failure text. resolve() checks size, magic, version and length
 * field, then returns the file at the stored path, stale when its identity differs. When nothing
 * is there, it scans the old parent folder for an entry with the same device and inode. The
 * security-scoped access calls do nothing.
 */
#include "platform/Bookmark.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tv::platform {

namespace {

// Magic 4, version 1, device 8, inode 8 and path length 4 make 25 bytes, so resolve() reads at
// offsets 4, 5, 13 and 21 and finds the path starting at offset 25.
constexpr qsizetype kHeaderBytes = 4 + 1 + 8 + 8 + 4;

struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// stat() follows symbolic links, so this is the identity of the link's target; empty on any
// failure, such as a missing file.
std::optional<FileIdentity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<quint64>(info.st_dev), static_cast<quint64>(info.st_ino)};
}

template <typename T>
void append(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Reads unaligned at `offset`; the caller must ensure offset + sizeof(T) is within `in`, which
// resolve() does by checking the header size first.
template <typename T>
T readAt(const QByteArray& in, qsizetype offset)
{
    return qFromLittleEndian<T>(in.constData() + offset);
}

// The file with `identity` among the plain entries of `folder`, if any.
std::optional<QString> findInFolder(const QString& folder, const FileIdentity& identity)
{
    // Not recursive; directories are included, so a bookmarked folder renamed in place is found as
    // well.
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        const QString candidate = it.next();
        // An entry whose stat() fails yields no identity, never equals `identity`, and is skipped.
        if (identityOf(candidate) == identity)
            return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<QByteArray> Bookmark::create(const QString& path, CreationOption option)
{
    auto bytes = make(path, option);
    // The failure reason from make() is dropped here.
    return bytes ? std::optional<QByteArray>(std::move(*bytes)) : std::nullopt;
}

model::Result<QByteArray> Bookmark::make(const QString& path, CreationOption)
{
    if (path.isEmpty())
        return model::fail(QStringLiteral("no path was given"));
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QByteArray encodedPath = QFile::encodeName(absolute);
    // As the program opens files: with its effective (file-system) user.
    if (::faccessat(AT_FDCWD, encodedPath.constData(), R_OK, AT_EACCESS) != 0)
        return model::fail(qt_error_string(errno));
    struct stat info {};
    if (::stat(encodedPath.constData(), &info) != 0)
        return model::fail(qt_error_string(errno));
    const QByteArray utf8 = absolute.toUtf8();
    // With the 25-byte header, a 65,512-byte path gives 65,537 bytes, over the 65,536 limit, so no
    // bookmark is made that resolve() would refuse.
    if (kHeaderBytes + utf8.size() > kMaxBytes)
        return model::fail(QStringLiteral("the path is longer than a bookmark holds"));

    QByteArray out;
    out.reserve(kHeaderBytes + utf8.size());
    out.append(kMagic, sizeof(kMagic));
    append<quint8>(out, kFormatVersion);
    append<quint64>(out, static_cast<quint64>(info.st_dev));
    append<quint64>(out, static_cast<quint64>(info.st_ino));
    append<quint32>(out, static_cast<quint32>(utf8.size()));
    out.append(utf8);
    return out;
}

model::Result<Bookmark::Resolved> Bookmark::resolve(const QByteArray& bytes)
{
    if (bytes.size() > kMaxBytes)
        return model::fail(QStringLiteral("bookmark data is larger than %1 bytes").arg(kMaxBytes));
    if (bytes.size() < kHeaderBytes || std::memcmp(bytes.constData(), kMagic, sizeof(kMagic)) != 0)
        return model::fail(QStringLiteral("bookmark data was not made by this system"));
    const quint8 version = readAt<quint8>(bytes, 4);
    if (version != kFormatVersion)
        return model::fail(QStringLiteral("bookmark format version %1 is not supported").arg(version));
    const FileIdentity identity{readAt<quint64>(bytes, 5), readAt<quint64>(bytes, 13)};
    const quint32 pathBytes = readAt<quint32>(bytes, 21);
    // The length must match the bytes after the header exactly: 30 bytes in all requires a length
    // of 5. Trailing or missing bytes and an empty path fail.
    if (static_cast<qint64>(pathBytes) != bytes.size() - kHeaderBytes || pathBytes == 0)
        return model::fail(QStringLiteral("bookmark data is truncated or malformed"));
    const QString path = QString::fromUtf8(bytes.constData() + kHeaderBytes, pathBytes);

    // A different file now at the path still resolves to that path, only marked stale.
    if (const std::optional<FileIdentity> current = identityOf(path))
        return Resolved{path, *current != identity};

    // The stored path is absolute, so this is the folder it was in when bookmarked.
    const QString parent = QFileInfo(path).absolutePath();
    if (std::optional<QString> moved = findInFolder(parent, identity))
        return Resolved{*moved, true};
    return model::fail(QStringLiteral("the bookmarked file no longer exists: %1").arg(path));
}

bool Bookmark::startAccessingSecurityScopedResource(const QUrl&) { return true; }

void Bookmark::stopAccessingSecurityScopedResource(const QUrl&) {}

}  // namespace tv::platform
