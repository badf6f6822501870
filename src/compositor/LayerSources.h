#pragma once
// What the stage compositor needs to know about a layer's source before and
// after the layer is made: how large its picture is natively (for sizing
// and the default frame), which kind of cue a file becomes, the values of
// a new layer, the name and address of a track router, and how late media
// information patches a layer. File reads and the measurement of videos are
// the caller's, handed in as lookups. Pure functions; any thread.

#include "compositor/LayerGeometry.h"
#include "model/MediaType.h"

#include <QSize>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace tv::model {
struct CompositionTimeline;
struct Layer;
struct PlaylistItem;
}  // namespace tv::model

namespace tv::compositor {

inline constexpr double kDefaultLayerLength = 10.0;  // seconds, for a source without a duration

// Where native sizes come from besides the item itself.
struct NativeSizeLookups {
    // The size of a still image file (its header), none when unreadable.
    std::function<std::optional<QSize>(const QUrl& url)> stillSize;
    // The measured size of a video file, none before it is known (a miss
    // is where the caller starts a measurement).
    std::function<std::optional<QSize>(const QUrl& url)> videoSize;
};

// The source's picture size in pixels: a still's or a measured video's
// own, 1920 x 1080 for live inputs and patterns, a track router's routed
// source, else its thumbnail's, else 1920 x 1080.
[[nodiscard]] QSize nativeSize(const model::PlaylistItem& source, const model::CompositionTimeline& timeline,
                               const NativeSizeLookups& lookups);
// Width / height: an image sequence's stated size, a still's or a measured
// video's, a track router's routed source, else the thumbnail's, else 16/9.
[[nodiscard]] double nativeAspectRatio(const model::PlaylistItem& source, const model::CompositionTimeline& timeline,
                                       const NativeSizeLookups& lookups);

// The kind of cue a file becomes, from its extension: a still (or, when it
// is one of numbered frames, an image sequence), an audio file, else a video.
[[nodiscard]] model::MediaType fileMediaKind(const QString& path, bool formsSequence);

// A new layer around `source` with the default values, placed at `start`
// (raised to 0; not finite: 0) for the source's duration (10 s without
// one). Its stacking index is set where it is appended to a track.
[[nodiscard]] model::Layer newLayer(const model::PlaylistItem& source, const LayerFrame& frame, double start);

// "label (routed track's name)" with a routed track ("Track" when it is
// gone), the label alone without one.
[[nodiscard]] QString trackRouterName(const QString& label, const std::optional<QUuid>& routedTrackID,
                                      const model::CompositionTimeline& timeline);
// "router://" and the routed track's id, or "router://unassigned".
[[nodiscard]] QUrl trackRouterURL(const std::optional<QUuid>& routedTrackID);

// What the background probes of a new media layer found.
struct LoadedMediaInfo {
    std::optional<double> duration;  // seconds
    std::optional<QSize> size;       // displayed pixels
    std::vector<float> envelopeLeft;
    std::vector<float> envelopeRight;
};
// Patches the layer without an undo step: a positive duration sets the
// source's duration and the layer's length; a positive size replaces the
// frame with the default frame of that aspect; envelopes fill empty ones.
// Non-finite durations are no value. True when the layer changed.
bool applyLoadedMediaInfo(model::Layer& layer, const LoadedMediaInfo& info, const CanvasSize& canvas);

}  // namespace tv::compositor
