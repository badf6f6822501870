#pragma once
// A stage composition: named tracks of clips and named time markers. Serves
// as a composition cue's content, the stage compositor's timeline and a
// composition document's timeline. Times are seconds on the composition
// timeline. Plain value; any thread may use its own copy.

#include "model/CompositionDurationMemo.h"
#include "model/CompositionMarker.h"
#include "model/CompositionTrack.h"
#include "model/Layer.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <vector>

namespace tv::model {

struct CompositionTimeline {
    QUuid id;
    QString name = QStringLiteral("Composition");
    std::vector<CompositionTrack> tracks;
    std::vector<CompositionMarker> markers;

    // Out of line: inline copies, moves and destruction of the layers
    // cost compile time in every file that copies a timeline.
    CompositionTimeline();
    CompositionTimeline(const CompositionTimeline&);
    CompositionTimeline(CompositionTimeline&&) noexcept;
    CompositionTimeline& operator=(const CompositionTimeline&);
    CompositionTimeline& operator=(CompositionTimeline&&) noexcept;
    ~CompositionTimeline();

    // The layers on at `time` (both ends inclusive), in compositing order:
    // the first lies at the bottom. Muted tracks give none; while any track
    // is soloed, only soloed tracks give any.
    [[nodiscard]] std::vector<Layer> activeLayers(double time) const;
    // The same layers in the same order, without copying them: pointers
    // into this timeline, valid while it is neither changed nor destroyed.
    [[nodiscard]] std::vector<const Layer*> activeLayerPointers(double time) const;
    // Every layer of every track, muted ones included, in track order.
    [[nodiscard]] std::vector<Layer> allLayers() const;
    // The latest out-point of the layers that do not loop; 0 when there is
    // none. Walks only the tracks whose layers changed since the last read
    // (see CompositionDurationMemo for what a change is).
    [[nodiscard]] double duration() const;

    friend bool operator==(const CompositionTimeline&, const CompositionTimeline&) = default;

    // Every key is tolerant; a missing "id" gives a new one. A track that
    // fails fails the timeline.
    [[nodiscard]] static Result<CompositionTimeline> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;

private:
    CompositionDurationMemo durationMemo_;  // compares equal to any other
};

}  // namespace tv::model
