/*
 * Codes one composition track to and from a JSON object holding its id, name, layers, four
 * switches and colour. fromJson starts from a default track, overwrites each field whose key is
 * present, and returns the reader's failure after all keys are tried, so one bad layer or one
 * wrongly typed switch fails the whole track. toJson always writes all eight keys. The defaulted
 * special members here are the out-of-line definitions the header declares.
 */
#include "model/CompositionTrack.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

namespace tv::model {

namespace {

constexpr QLatin1StringView kCompositionTrackIdKey("id");
constexpr QLatin1StringView kCompositionTrackNameKey("name");
constexpr QLatin1StringView kLayersKey("layers");
constexpr QLatin1StringView kCompositionTrackIsMutedKey("isMuted");
constexpr QLatin1StringView kIsSoloedKey("isSoloed");
constexpr QLatin1StringView kCompositionTrackIsLockedKey("isLocked");
constexpr QLatin1StringView kCompositionTrackIsAudioMutedKey("isAudioMuted");
constexpr QLatin1StringView kCompositionTrackColorKey("color");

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
    const std::optional<QUuid> id = reader.optional<QUuid>(kCompositionTrackIdKey);
    // A missing id becomes a new random one, so a track read twice from id-less JSON yields two
    // tracks that compare unequal.
    track.id = id ? *id : QUuid::createUuid();
    track.name = reader.value<QString>(kCompositionTrackNameKey, track.name);
    // Moves the decoded vector in rather than copying it; without the key the track keeps its
    // empty default.
    if (auto layers = reader.optional<SharedVector<Layer>>(kLayersKey))
        track.layers = std::move(*layers);
    // Each switch falls back to its default of false when its key is absent.
    track.isMuted = reader.value<bool>(kCompositionTrackIsMutedKey, track.isMuted);
    track.isSoloed = reader.value<bool>(kIsSoloedKey, track.isSoloed);
    track.isLocked = reader.value<bool>(kCompositionTrackIsLockedKey, track.isLocked);
    track.isAudioMuted = reader.value<bool>(kCompositionTrackIsAudioMutedKey, track.isAudioMuted);
    track.color = reader.value<CueColor>(kCompositionTrackColorKey, track.color);
    if (!reader.ok())
        return reader.failure();
    return track;
}

Result<QJsonValue> CompositionTrack::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kCompositionTrackIdKey, id);
    writer.put(kCompositionTrackNameKey, name);
    writer.put(kLayersKey, layers);
    writer.put(kCompositionTrackIsMutedKey, isMuted);
    writer.put(kIsSoloedKey, isSoloed);
    writer.put(kCompositionTrackIsLockedKey, isLocked);
    writer.put(kCompositionTrackIsAudioMutedKey, isAudioMuted);
    writer.put(kCompositionTrackColorKey, color);
    return writer.finish();
}

}  // namespace tv::model
