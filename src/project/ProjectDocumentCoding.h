#pragma once
// The bytes of a project document and back: the model's JSON coding, indented
// as people read it. Any thread (pure functions).

#include "model/ProjectData.h"
#include "model/Result.h"

#include <QByteArray>

namespace tv::project {

[[nodiscard]] model::Result<QByteArray> encodeProjectDocument(const model::ProjectData& project);
[[nodiscard]] model::Result<model::ProjectData> decodeProjectDocument(const QByteArray& bytes);

}  // namespace tv::project
