#pragma once
// What the hub asks of the session recovery manager: whether the last
// session ended uncleanly with a snapshot left, the snapshot itself, and
// clearing it; the running-session marker lives in its defaults store.
// Main thread only.

#include "model/SessionRecoveryData.h"

#include <optional>

namespace tv::platform {
class UserDefaults;
}

namespace tv::playout {

class SessionRecovery {
public:
    // The defaults key of the running-session marker.
    static constexpr const char* kSessionActiveKey = "TSVQ_SessionIsActive";

    virtual ~SessionRecovery() = default;

    // The marker is set and the snapshot file exists.
    [[nodiscard]] virtual bool hasRecoverableSession() = 0;
    // Reads and decodes the snapshot; none when it cannot.
    [[nodiscard]] virtual std::optional<model::SessionRecoveryData> loadSnapshot() = 0;
    // Invalidates pending snapshot writes and deletes the snapshot file.
    virtual void clearSnapshot() = 0;
    // Where the running-session marker is kept.
    [[nodiscard]] virtual platform::UserDefaults& userDefaults() = 0;
};

}  // namespace tv::playout
