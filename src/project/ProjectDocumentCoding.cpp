/*
 * Turns a project model into indented JSON bytes and back, passing on the model's own coding
 * failures unchanged.
 */
#include "project/ProjectDocumentCoding.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace tv::project {

model::Result<QByteArray> encodeProjectDocument(const model::ProjectData& project)
{
    auto object = project.toJson();
    if (!object)
        return object.failure();
    return QJsonDocument(*object).toJson(QJsonDocument::Indented);
}

model::Result<model::ProjectData> decodeProjectDocument(const QByteArray& bytes)
{
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(bytes, &error);
    // The parse error is checked, not the document: its message and byte offset go into the
    // failure text.
    if (error.error != QJsonParseError::NoError)
        return model::fail(QStringLiteral("The data is not valid JSON (%1 at offset %2).")
                               .arg(error.errorString())
                               .arg(error.offset));
    // Valid JSON that is an array is refused here, before the model sees it.
    if (!document.isObject())
        return model::fail(QStringLiteral("The document is not a JSON object."));
    return model::ProjectData::fromJson(document.object());
}

}  // namespace tv::project
