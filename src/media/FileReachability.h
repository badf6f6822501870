#pragma once
// The file-system test behind the media reachability cache: does the file or
// folder at a local file URL exist, and can it be read, right now?
// Any thread; blocks for one stat() and, for files and folders, one open()
// (on a stalled network volume that may take long: never call it on the
// main thread or a real-time thread).

#include "model/Result.h"

#include <QUrl>

namespace tv::media {

// True when the entry exists and a file or folder there can be opened for
// reading; other kinds of entry (devices, pipes) count when they exist. A
// missing entry, a missing volume, denied access and URLs that are not
// local files fail, with the system's reason.
[[nodiscard]] model::Result<bool> checkFileReachability(const QUrl& url);

}  // namespace tv::media
