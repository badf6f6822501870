/*
 * Converts the root of a composition document to and from a JSON object. fromJson takes an object
 * directly, so there is no type check first. It reads every key through one reader and checks it
 * once at the end, so any key that fails fails the whole document. toJson always writes version
 * and timeline, and writes each optional field only when it is set, then finishes as an object
 * rather than as a generic value.
 */
#include "model/CompositionProjectData.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kCompositionProjectDataVersion("version");
constexpr QLatin1StringView kTimeline("timeline");
constexpr QLatin1StringView kCanvasWidth("canvasWidth");
constexpr QLatin1StringView kCanvasHeight("canvasHeight");
constexpr QLatin1StringView kCreatedAt("createdAt");
constexpr QLatin1StringView kModifiedAt("modifiedAt");

}  // namespace

Result<CompositionProjectData> CompositionProjectData::fromJson(const QJsonObject& object)
{
    json::ObjectReader reader(object);
    CompositionProjectData document;
    document.version = reader.value<qint64>(kCompositionProjectDataVersion, kCurrentVersion);
    // This is the one required key: when it is absent the reader records a failure, and fromJson
    // returns that failure.
    document.timeline = reader.required<CompositionTimeline>(kTimeline);
    document.canvasWidth = reader.optional<qint64>(kCanvasWidth);
    document.canvasHeight = reader.optional<qint64>(kCanvasHeight);
    document.createdAt = reader.optional<ReferenceDate>(kCreatedAt);
    document.modifiedAt = reader.optional<ReferenceDate>(kModifiedAt);
    if (!reader.ok())
        return reader.failure();
    return document;
}

Result<QJsonObject> CompositionProjectData::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kCompositionProjectDataVersion, version);
    writer.put(kTimeline, timeline);
    writer.putOptional(kCanvasWidth, canvasWidth);
    writer.putOptional(kCanvasHeight, canvasHeight);
    writer.putOptional(kCreatedAt, createdAt);
    writer.putOptional(kModifiedAt, modifiedAt);
    return writer.finishObject();
}

}  // namespace tv::model
