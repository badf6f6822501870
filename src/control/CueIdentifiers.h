#pragma once
// How external controllers name cues, compositor layers and markers: a
// UUID, a cue number, a name or a 1-based position, tried in a fixed order
// over the whole list. Pure lookups; any thread.

#include "model/CompositionTimeline.h"
#include "model/PlaylistItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace tv::control {

// The cue `identifier` names in `items`; passes, each over the whole list:
// UUID, cue number, name (both ignoring case), dotted cue number, decimal
// cue number within 1e-6, 1-based position.
[[nodiscard]] std::optional<model::PlaylistItem> findPlaylistItem(const std::vector<model::PlaylistItem>& items,
                                                                 const QString& identifier);

// The layer `identifier` names among `timeline`'s layers: "selected" or
// "current" (any case) is `selectedLayerID`; else UUID, title, 1-based
// position.
[[nodiscard]] std::optional<model::Layer> findLayer(const model::CompositionTimeline& timeline,
                                                   const std::optional<QUuid>& selectedLayerID,
                                                   const QString& identifier);

// The marker `identifier` names by name or UUID (ignoring case), else by
// its 1-based position in the composition's marker order.
[[nodiscard]] std::optional<model::CompositionMarker> findMarker(const model::CompositionTimeline& timeline,
                                                                const QString& identifier);

// The whole text as a decimal integer with an optional sign; none otherwise.
[[nodiscard]] std::optional<qint64> wholeDecimalInteger(const QString& text);
// The whole text as a number the C library reads in the C locale; none otherwise.
[[nodiscard]] std::optional<double> wholeDecimalNumber(const QString& text);

}  // namespace tv::control
