/*
 * Implements a composition timeline's queries and its JSON coding. activeLayerPointers does the
 * filtering and ordering; activeLayers copies its result, and allLayers flattens every track
 * regardless of the switches. duration hands the tracks to the private memo on each call. fromJson
 * replaces tracks and markers only when their keys are present and otherwise keeps the empty
 * defaults.
 */
#include "model/CompositionTimeline.h"

#include "model/JsonCoding.h"

#include <QLatin1StringView>

#include <algorithm>

namespace tv::model {

namespace {

constexpr QLatin1StringView kCompositionTimelineIdKey("id");
constexpr QLatin1StringView kCompositionTimelineNameKey("name");
constexpr QLatin1StringView kTracksKey("tracks");
constexpr QLatin1StringView kMarkersKey("markers");

}  // namespace

CompositionTimeline::CompositionTimeline() = default;
CompositionTimeline::CompositionTimeline(const CompositionTimeline&) = default;
CompositionTimeline::CompositionTimeline(CompositionTimeline&&) noexcept = default;
CompositionTimeline& CompositionTimeline::operator=(const CompositionTimeline&) = default;
CompositionTimeline& CompositionTimeline::operator=(CompositionTimeline&&) noexcept = default;
CompositionTimeline::~CompositionTimeline() = default;

std::vector<const Layer*> CompositionTimeline::activeLayerPointers(double time) const
{
    // Computed once up front because a single soloed track anywhere switches off every unsoloed
    // track: with tracks A (soloed), B and C (muted), only A's layers remain.
    const bool anySolo = std::any_of(tracks.begin(), tracks.end(), [](const CompositionTrack& t) { return t.isSoloed; });
    std::vector<const Layer*> active;
    for (const CompositionTrack& track : tracks) {
        if (track.isMuted || (anySolo && !track.isSoloed))
            continue;
        for (const Layer& layer : track.layers) {
            // Both ends are inclusive, so a layer from 2.0 to 5.0 is active at exactly 5.0, and a
            // layer whose in-point and out-point are equal is active at that one instant.
            if (layer.timelineIn <= time && time <= layer.timelineOut)
                active.push_back(&layer);
        }
    }
    // Stable, so layers with equal zIndex keep their track order and then their clip order; the
    // lowest zIndex comes first and is drawn at the bottom.
    std::stable_sort(active.begin(), active.end(), [](const Layer* a, const Layer* b) { return a->zIndex < b->zIndex; });
    return active;
}

std::vector<Layer> CompositionTimeline::activeLayers(double time) const
{
    std::vector<Layer> active;
    for (const Layer* layer : activeLayerPointers(time))
        active.push_back(*layer);
    return active;
}

std::vector<Layer> CompositionTimeline::allLayers() const
{
    // Counts first so the result is allocated once before the layers are copied in.
    size_t count = 0;
    for (const CompositionTrack& track : tracks)
        count += track.layers.size();
    std::vector<Layer> layers;
    layers.reserve(count);
    for (const CompositionTrack& track : tracks)
        layers.insert(layers.end(), track.layers.begin(), track.layers.end());
    return layers;
}

double CompositionTimeline::duration() const
{
    return durationMemo_.duration(tracks);
}

Result<CompositionTimeline> CompositionTimeline::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    CompositionTimeline timeline;
    const std::optional<QUuid> id = reader.optional<QUuid>(kCompositionTimelineIdKey);
    timeline.id = id ? *id : QUuid::createUuid();
    timeline.name = reader.value<QString>(kCompositionTimelineNameKey, timeline.name);
    if (auto tracks = reader.optional<std::vector<CompositionTrack>>(kTracksKey))
        timeline.tracks = std::move(*tracks);
    if (auto markers = reader.optional<std::vector<CompositionMarker>>(kMarkersKey))
        timeline.markers = std::move(*markers);
    if (!reader.ok())
        return reader.failure();
    return timeline;
}

Result<QJsonValue> CompositionTimeline::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kCompositionTimelineIdKey, id);
    writer.put(kCompositionTimelineNameKey, name);
    writer.put(kTracksKey, tracks);
    writer.put(kMarkersKey, markers);
    return writer.finish();
}

}  // namespace tv::model
