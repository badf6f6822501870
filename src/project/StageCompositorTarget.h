#pragma once
// The stage compositor's editing model as the project roads read, replace
// and restore it. The compositor sits below the project files: the
// composition root adapts its editing model to this. Main thread only.

#include "model/CompositionTimeline.h"
#include "model/StageCompositorStateConfig.h"

#include <QUuid>

namespace tv::project {

class StageCompositorTarget {
public:
    virtual ~StageCompositorTarget() = default;

    [[nodiscard]] virtual model::CompositionTimeline timeline() = 0;
    virtual void setTimeline(model::CompositionTimeline timeline) = 0;
    [[nodiscard]] virtual model::StageCompositorStateConfig makeStateConfig() = 0;
    virtual void applyStateConfig(const model::StageCompositorStateConfig& state) = 0;
    // An empty "Untitled Composition" with one track; clears the editing
    // cue, its undo history, dirty flag, selection and playhead.
    virtual void newComposition() = 0;
    virtual void beginEditingItem(const QUuid& itemID) = 0;
    // Prepares playback of the timeline and shows the frame at the playhead.
    virtual void preparePreview() = 0;
    // Forgets the compositor's undo steps and ends a coalescing series: a
    // project opened or restored brings no undo step of the show before.
    virtual void clearEditHistory() = 0;
};

}  // namespace tv::project
