#include "project/SessionRecoveryCoding.h"

#include "model/DateCoding.h"
#include "model/JsonCoding.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLatin1StringView>

namespace tv::project {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr QLatin1StringView kVersion{"version"};
constexpr QLatin1StringView kTimestamp{"timestamp"};
constexpr QLatin1StringView kOriginalProjectURL{"originalProjectURL"};
constexpr QLatin1StringView kOriginalProjectBookmark{"originalProjectBookmark"};
constexpr QLatin1StringView kProjectName{"projectName"};
constexpr QLatin1StringView kProjectData{"projectData"};

// "2024-05-01T18:22:05Z": UTC, whole seconds.
QString timestampText(const QDateTime& moment)
{
    const QDateTime utc = moment.toUTC();
    return utc.addMSecs(-utc.time().msec()).toString(Qt::ISODate);
}

model::Result<QDateTime> parseTimestamp(const QJsonValue& value)
{
    if (!value.isString())
        return model::json::typeMismatch("string", value);
    const QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (!moment.isValid())
        return model::json::invalidValue(value.toString(), "ISO 8601 date");
    return moment.toUTC();
}

}  // namespace

model::Result<QByteArray> encodeSessionRecovery(const model::SessionRecoveryData& data)
{
    if (!data.timestamp.isValid())
        return model::fail(u"the snapshot has no capture time"_s);
    const model::json::ScopedDateMode isoDates(model::json::DateMode::iso8601);
    model::Result<QJsonObject> project = data.projectData.toJson();
    if (!project)
        return project.failure().under(QString(kProjectData));

    model::json::ObjectWriter writer;
    writer.put(kVersion, data.version);
    writer.putRaw(kTimestamp, timestampText(data.timestamp));
    writer.putOptional(kOriginalProjectURL, data.originalProjectURL);
    writer.putOptional(kOriginalProjectBookmark, data.originalProjectBookmark);
    writer.putOptional(kProjectName, data.projectName);
    writer.putRaw(kProjectData, *project);
    model::Result<QJsonObject> object = writer.finishObject();
    if (!object)
        return object.failure();
    return QJsonDocument(*object).toJson(QJsonDocument::Compact);
}

model::Result<model::SessionRecoveryData> decodeSessionRecovery(const QByteArray& bytes)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return model::fail(parseError.errorString() + u" at offset "_s + QString::number(parseError.offset));
    if (!document.isObject())
        return model::fail(u"the snapshot is not a JSON object"_s);

    const model::json::ScopedDateMode isoDates(model::json::DateMode::iso8601);
    model::json::ObjectReader reader(document.object());
    model::SessionRecoveryData data;
    data.version = reader.required<qint64>(kVersion);
    const QJsonValue timestamp = reader.raw(kTimestamp);
    if (reader.ok() && !reader.has(kTimestamp))
        reader.failAt(kTimestamp, model::json::missingKey());
    data.originalProjectURL = reader.optional<QUrl>(kOriginalProjectURL);
    data.originalProjectBookmark = reader.optional<QByteArray>(kOriginalProjectBookmark);
    data.projectName = reader.optional<QString>(kProjectName);
    data.projectData = reader.required<model::ProjectData>(kProjectData);
    if (!reader.ok())
        return reader.failure();
    model::Result<QDateTime> moment = parseTimestamp(timestamp);
    if (!moment)
        return moment.failure().under(QString(kTimestamp));
    data.timestamp = *moment;
    return data;
}

}  // namespace tv::project
