#pragma once
// The file form of a crash-recovery snapshot: one JSON object with
// "version", "timestamp" (ISO 8601 UTC without fractions), the optional
// "originalProjectURL", "originalProjectBookmark" (Base64) and
// "projectName", and "projectData", the whole show as a project document
// whose own dates are ISO 8601 text as well. "version", "timestamp" and
// "projectData" are required when reading; "version" is not inspected.
// Any thread.

#include "model/Result.h"
#include "model/SessionRecoveryData.h"

#include <QByteArray>

namespace tv::project {

[[nodiscard]] model::Result<QByteArray> encodeSessionRecovery(const model::SessionRecoveryData& data);
[[nodiscard]] model::Result<model::SessionRecoveryData> decodeSessionRecovery(const QByteArray& bytes);

}  // namespace tv::project
