#pragma once
// Reading and writing whole project documents and snapshots. Reading takes
// regular files only and checks the size before a byte is read, so a FIFO
// or device node cannot block and a huge file cannot exhaust memory.
// Writing goes through a temporary file in the target folder that is renamed
// over the target, so a reader (or a crash) sees the old file or the new
// one, never a mix. Any thread; blocking I/O, so never on the main thread
// for large files.

#include "model/Result.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tv::project {

// The largest document or snapshot that is read.
inline constexpr std::int64_t kMaximumDocumentSize = std::int64_t{512} * 1024 * 1024;  // bytes

// `maximumSize` is for tests; callers use the default.
[[nodiscard]] model::Result<QByteArray> readDocumentFile(const QString& path,
                                                         std::int64_t maximumSize = kMaximumDocumentSize);
[[nodiscard]] model::Result<void> writeDocumentFile(const QString& path, const QByteArray& bytes);

}  // namespace tv::project
