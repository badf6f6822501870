#pragma once
// Whether a dropped or chosen file can become a cue or a layer at all: a
// local, readable, regular file whose extension names a kind of media the
// program plays. Checked before anything is added, so that a PDF, a folder,
// a missing or remote file never becomes a clip that fails only on air.
// Any thread; one stat() and one open() (never on a real-time thread).

#include "model/Result.h"

#include <QUrl>

namespace tv::media {

// Fails with why the file cannot be imported ("it is a folder", ...), a
// phrase that follows the file's name in one warning.
[[nodiscard]] model::Result<void> checkImportableFile(const QUrl& url);

}  // namespace tv::media
