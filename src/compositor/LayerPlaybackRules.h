#pragma once
// The per-layer rules the composition playback controller applies when it
// moves its clock: where a layer's player stands at a composition time,
// whether the layer is in range, its audio level and its track's audio
// mute, and which layers are still pictures or need a decoder.
// Pure functions of their arguments; any thread.

#include "media/SampleTime.h"

#include <QUuid>

namespace tv::model {
struct CompositionTimeline;
struct Layer;
struct PlaylistItem;
}  // namespace tv::model

namespace tv::compositor {

// A source cue without a duration loops over this span, less its in-point.
inline constexpr double kDefaultLayerSourceSpan = 10.0;  // seconds
// A looping layer's span is never shorter than this.
inline constexpr double kMinimumLayerSourceSpan = 0.1;  // seconds
// Player positions are clamped to this before they become a media time:
// documents may hold any double, and x 1000 must stay well inside 64 bits.
inline constexpr double kMaximumMediaPosition = 1.0e12;  // seconds
inline constexpr std::int32_t kLayerPositionTimescale = 1000;

// `seconds` as a media time of timescale 1000: a non-finite value reads
// as 0, and the value is clamped to [0, kMaximumMediaPosition] first.
[[nodiscard]] media::SampleTime layerMediaTime(double seconds);

// The span a looping layer wraps after: the source's duration (10 s when
// it has none) less its in-point, at least 0.1 s. Non-finite fields read 0.
[[nodiscard]] double layerSourceSpan(const model::PlaylistItem& source);

// Seconds into the layer at composition time `t`: t - timelineIn, wrapped
// into [0, span) for a looping layer. Non-finite inputs read as 0.
[[nodiscard]] double layerLocalTime(const model::Layer& layer, double t);

// Where the layer's player stands at `t`: the source's in-point plus the
// local time, not below 0, as a media time of timescale 1000.
[[nodiscard]] media::SampleTime layerMediaPosition(const model::Layer& layer, double t);

// timelineIn <= t <= timelineOut.
[[nodiscard]] bool isLayerInRange(const model::Layer& layer, double t);

// 0 for a muted layer, else its keyframed volume at `t`.
[[nodiscard]] double layerLevel(const model::Layer& layer, double t);

// The audio mute of the first track holding a layer with `layerID`; false
// when no track holds it.
[[nodiscard]] bool trackAudioMute(const model::CompositionTimeline& timeline, const QUuid& layerID);

// A still picture made once rather than played: not an image sequence,
// either an image or a file whose extension (any case) is a still format,
// and no sequence descriptor.
[[nodiscard]] bool isStillImageSource(const model::PlaylistItem& source);

// A layer that gets a media player: video, audio, image, image sequence,
// wait, group or composition, and not a still picture.
[[nodiscard]] bool isDecoderSource(const model::PlaylistItem& source);

}  // namespace tv::compositor
