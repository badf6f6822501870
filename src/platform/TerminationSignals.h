#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a clean quit of the Qt event loop,
// and ignores SIGPIPE (a peer that goes away must not kill the process).
// Call once from the main thread after the application object exists.

namespace tv::platform {

void installTerminationHandlers();

}  // namespace tv::platform
