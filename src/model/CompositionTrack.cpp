#include "model/CompositionTrack.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

namespace tv::model {

namespace {

constexpr QLatin1StringView kIdKey("id");
constexpr QLatin1StringView kNameKey("name");
constexpr QLatin1StringView kLayersKey("layers");
constexpr QLatin1StringView kIsMutedKey("isMuted");
constexpr QLatin1StringView kIsSoloedKey("isSoloed");
constexpr QLatin1StringView kIsLockedKey("isLocked");
constexpr QLatin1StringView kIsAudioMutedKey("isAudioMuted");
constexpr QLatin1StringView kColorKey("color");

}  // namespace

CompositionTrack::CompositionTrack() = default;
CompositionTrack::CompositionTrack(const CompositionTrack&) = default;
CompositionTrack::CompositionTrack(CompositionTrack&&) noexcept = default;
CompositionTrack& CompositionTrack::operator=(const CompositionTrack&) = default;
CompositionTrack& CompositionTrack::operator=(CompositionTrack&&) noexcept = default;
CompositionTrack::~CompositionTrack() = default;

Result<CompositionTrack> CompositionTrack::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    CompositionTrack track;
    const std::optional<QUuid> id = reader.optional<QUuid>(kIdKey);
    track.id = id ? *id : QUuid::createUuid();
    track.name = reader.value<QString>(kNameKey, track.name);
    if (auto layers = reader.optional<std::vector<Layer>>(kLayersKey))
        track.layers = std::move(*layers);
    track.isMuted = reader.value<bool>(kIsMutedKey, track.isMuted);
    track.isSoloed = reader.value<bool>(kIsSoloedKey, track.isSoloed);
    track.isLocked = reader.value<bool>(kIsLockedKey, track.isLocked);
    track.isAudioMuted = reader.value<bool>(kIsAudioMutedKey, track.isAudioMuted);
    track.color = reader.value<CueColor>(kColorKey, track.color);
    if (!reader.ok())
        return reader.failure();
    return track;
}

Result<QJsonValue> CompositionTrack::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kIdKey, id);
    writer.put(kNameKey, name);
    writer.put(kLayersKey, layers);
    writer.put(kIsMutedKey, isMuted);
    writer.put(kIsSoloedKey, isSoloed);
    writer.put(kIsLockedKey, isLocked);
    writer.put(kIsAudioMutedKey, isAudioMuted);
    writer.put(kColorKey, color);
    return writer.finish();
}

}  // namespace tv::model
