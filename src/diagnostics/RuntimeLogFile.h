#pragma once
// The runtime log file: one line per diagnostic entry, appended on the
// log-disk queue, rotated at 5 MiB keeping three older copies, and exported
// by copying. The line is built by the caller (main thread); every file
// operation but the export runs on the one serial log-disk queue.

#include "diagnostics/ErrorLogEntry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

struct stat;

namespace tv::platform {
class TaskThread;
}

namespace tv::diagnostics {

inline constexpr char kRuntimeLogFileName[] = "app_runtime_log.txt";
// A file this size or larger is rotated before the next line is written.
inline constexpr std::uint64_t kLogRotationThreshold = 5'242'880;
inline constexpr int kRotatedLogCopies = 3;
inline constexpr char kLogDiskQueueLabel[] = "com.orvellabs.TessaroVanta.logDiskQueue";

// "[2026-12-13 14:05:09 +0000] [ERROR] [MEDIA] Title: message\n", time in UTC
// with C-locale digits whatever the machine's locale and zone.
[[nodiscard]] QByteArray formatLogLine(const ErrorLogEntry& entry, const QDateTime& now);

// The path of rotated copy `n` (1 is the newest): "app_runtime_log.<n>.txt"
// beside the log file.
[[nodiscard]] QString rotatedLogPath(const QString& logPath, int n);

// The process-wide log-disk queue, created on first use and never
// destroyed. A task thread rather than a SerialQueue: lines logged while the
// application object goes, or after, are still written, and waiting for the
// writes then returns.
platform::TaskThread& logDiskQueue();

// Appends lines to one log file. Lives on the log-disk queue: every member
// runs there only.
class RuntimeLogWriter {
public:
    RuntimeLogWriter() = default;
    ~RuntimeLogWriter();
    RuntimeLogWriter(const RuntimeLogWriter&) = delete;
    RuntimeLogWriter& operator=(const RuntimeLogWriter&) = delete;

    // Rotates when needed, then appends `data`; a file that cannot be
    // written loses the data. Returns whether the data reached the file.
    bool write(const QString& path, const QByteArray& data);
    // Shifts the copies and moves the file to copy 1 when it has reached
    // the threshold. Failures are ignored.
    void rotateIfNeeded(const QString& path);

    // Lines lost since the writer was made.
    [[nodiscard]] std::uint64_t droppedWrites() const { return droppedWrites_; }

private:
    // Rotates when `st` (the file's attributes) has reached the threshold.
    bool rotateIfNeeded(const QString& path, const struct stat& st);
    bool appendToOpenFile(const struct stat& onDisk, const QByteArray& data);
    bool createFile(const QString& path, const QByteArray& data);
    void closeFile();

    QString openPath_;
    QByteArray nativePath_;
    // The open file, kept between lines; checked against the path's
    // identity before each write so a moved or deleted file is reopened.
    int fd_ = -1;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
    std::uint64_t droppedWrites_ = 0;
};

// What exporting the log led to, with the texts of the alert to show.
struct LogExportResult {
    enum class Outcome { exported, noLogFile, failed };
    Outcome outcome = Outcome::exported;
    QString message;          // alert message, empty when exported
    QString informativeText;  // alert informative text, empty when exported
};

// Copies the current log file (not the rotated copies) to `destination`,
// never replacing an existing file.
[[nodiscard]] LogExportResult exportLogFile(const std::optional<QString>& logPath, const QString& destination);

// "TessaroVanta_ErrorLog_" + seconds since 1970 in shortest round-trip form
// ("1765634709.0" for an integral value, "1765634709.25" otherwise) + ".txt".
[[nodiscard]] QString suggestedLogExportFileName(double secondsSince1970);

}  // namespace tv::diagnostics
