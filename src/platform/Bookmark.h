#pragma once
// Bookmark: a document reference that survives a rename or move inside its
// folder, kept as opaque bytes in this program's documents. On Linux there
// is no sandbox, so the bytes hold the absolute path and the file's identity
// (device and inode), and security-scoped access is accepted and does
// nothing.
//
// Layout, little-endian: "TVBK", format version (u8), device (u64), inode
// (u64), path length in bytes (u32), the path as UTF-8. Bytes that do not
// start this way (another platform's bookmarks kept in a document, garbage)
// fail to resolve with a text and are never rewritten here.
// Any thread; resolving reads the file system.

#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QUrl;

namespace tv::platform {

class Bookmark {
public:
    // Creation options; security scope is accepted and changes nothing.
    enum class CreationOption { none, withSecurityScope };

    struct Resolved {
        QString path;
        // The file at the path is not the one bookmarked, or the file was
        // found under another name: the caller should make a new bookmark.
        bool isStale = false;

        friend bool operator==(const Resolved&, const Resolved&) = default;
    };

    static constexpr char kMagic[4] = {'T', 'V', 'B', 'K'};
    static constexpr quint8 kFormatVersion = 1;
    static constexpr qsizetype kMaxBytes = 64 * 1024;  // larger input is refused unread

    // A bookmark of the file at `path`; none when the file cannot be read.
    [[nodiscard]] static std::optional<QByteArray> create(const QString& path,
                                                          CreationOption option = CreationOption::none);
    // The same, failing with the system's reason ("Permission denied", "No
    // such file or directory").
    [[nodiscard]] static model::Result<QByteArray> make(const QString& path,
                                                        CreationOption option = CreationOption::none);
    // The bookmarked file: at its path (stale when another file now sits
    // there), else the file with the same identity in the old parent folder
    // (stale); a failure with its reason otherwise.
    [[nodiscard]] static model::Result<Resolved> resolve(const QByteArray& bytes);

    // Security-scoped access: starting always succeeds, stopping does nothing.
    [[nodiscard]] static bool startAccessingSecurityScopedResource(const QUrl& url);
    static void stopAccessingSecurityScopedResource(const QUrl& url);
};

}  // namespace tv::platform
