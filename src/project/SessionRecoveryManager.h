#pragma once
// SessionRecoveryManager: owns the crash-recovery snapshot file, its folder,
// the running-session marker in the user defaults and the snapshot
// generation. Reading, clearing and the marker belong to the main thread;
// snapshots are written off it through a SnapshotWriter, which shares only
// the generation guard with the manager.
//
// The generation moves on with every clear. A writer compares it with the
// generation read when its snapshot was captured and writes the file while
// holding the guard's mutex, which the clear takes too: a capture made
// before a clear never recreates the file after it.

#include "model/Result.h"
#include "model/SessionRecoveryData.h"
#include "playout/SessionRecovery.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace tv::platform {
class UserDefaults;
}

namespace tv::project {

// Shared between the manager and its writers; any thread.
struct SnapshotGenerationGuard {
    std::mutex mutex;
    std::uint64_t generation = 0;  // guarded by mutex
};

// Writes snapshots for one manager. Copyable; any thread; blocks on file I/O.
class SnapshotWriter {
public:
    SnapshotWriter(QString folder, QString filePath, std::shared_ptr<SnapshotGenerationGuard> guard);

    // Creates the folder when needed, encodes `data` and, when no clear came
    // since `capturedGeneration`, replaces the file atomically. A skipped
    // write succeeds; the old file stays when anything fails.
    [[nodiscard]] model::Result<void> write(const model::SessionRecoveryData& data,
                                            std::uint64_t capturedGeneration) const;

private:
    QString folder_;
    QString filePath_;
    std::shared_ptr<SnapshotGenerationGuard> guard_;
};

class SessionRecoveryManager final : public playout::SessionRecovery {
public:
    static constexpr const char* kSnapshotFileName = "session_recovery.json";
    static constexpr const char* kDecodeFailureFormat = "[SessionRecovery] Failed to decode recovery snapshot: %1";
    // A snapshot file larger than this is refused before a byte is read.
    static constexpr qint64 kMaximumSnapshotSize = qint64{512} * 1024 * 1024;  // bytes

    // `defaults` is not owned and must outlive the manager. An empty
    // `folder` means defaultFolder().
    explicit SessionRecoveryManager(platform::UserDefaults& defaults, QString folder = {});

    // The application-support folder + "/Autosave"; the temporary folder +
    // "/Tessaro Vanta/Autosave" when there is no application-support folder.
    [[nodiscard]] static QString defaultFolder();

    [[nodiscard]] QString folder() const { return folder_; }
    [[nodiscard]] QString snapshotFilePath() const;

    // ---- main thread ----
    [[nodiscard]] bool hasRecoverableSession() override;
    // None, with a FileIO error line, when the file is not a regular file,
    // is larger than kMaximumSnapshotSize, cannot be read or does not decode;
    // the file stays where it is.
    [[nodiscard]] std::optional<model::SessionRecoveryData> loadSnapshot() override;
    void clearSnapshot() override;
    // Removes the temporary files of snapshot writes that a process ended
    // in the middle of (a crash, a kill); files of a running process and
    // every other file stay. For the start of the application. Returns how
    // many went.
    int removeLeftoverTemporaryFiles();
    [[nodiscard]] platform::UserDefaults& userDefaults() override { return defaults_; }
    // Sets or clears the running-session marker.
    void setSessionActive(bool active);

    // ---- any thread ----
    // The generation a capture made now belongs to.
    [[nodiscard]] std::uint64_t currentGeneration() const;
    [[nodiscard]] SnapshotWriter writer() const;

private:
    platform::UserDefaults& defaults_;
    const QString folder_;
    std::shared_ptr<SnapshotGenerationGuard> guard_ = std::make_shared<SnapshotGenerationGuard>();
};

// Reads a file only when it is a regular file of at most `maximumSize`
// bytes, checked before reading; the failure says which rule it broke.
[[nodiscard]] model::Result<QByteArray> readBoundedRegularFile(const QString& path, qint64 maximumSize);

}  // namespace tv::project
