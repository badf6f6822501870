#pragma once
// The edits of the picture sliders (custom scale width, height and zoom;
// brightness, contrast, saturation). While the operator drags, each step is
// pushed live into the selected cue, a program copy of it on air and the
// list, with the renderer resynchronised, and no undo step; when the drag
// ends the cues get their start values back and the end values go through
// the cue-list controller as one undoable step. A step that is no drag (a
// key, a click on the groove) is one undoable write, and so is a reset.
// Main thread only.

#include "model/PlaylistItem.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace tv::playout {
class PlaylistManager;
}

namespace tv::ui::inspector {

enum class PictureControl { width, height, zoom, brightness, contrast, saturation };

struct PictureControlSpec {
    const char* label;
    double minimum;
    double maximum;
    double step;      // 0: continuous
    double fallback;  // shown without a cue, and the reset value
    bool setsCustomGravity;
};
[[nodiscard]] const PictureControlSpec& pictureControlSpec(PictureControl control);
// The control's value on `cue` (zoom: the mean of both factors).
[[nodiscard]] double pictureValue(PictureControl control, const model::PlaylistItem& cue);
// "%.0f%%" of the factor, "%+.0f%%" for brightness.
[[nodiscard]] QString pictureReadout(PictureControl control, const model::PlaylistItem& cue);
// Stores `value` in the control's field or fields (and "custom" gravity for
// the scale controls).
void applyPictureValue(PictureControl control, double value, model::PlaylistItem& cue);

class PictureDragSession {
public:
    // Records the cues the drag will write: the multi-selection when it holds
    // two or more cues, else the selected cue.
    void begin(playout::PlaylistManager& hub, PictureControl control);
    [[nodiscard]] bool isActive() const { return control_.has_value(); }
    // One step of the drag: live, no undo step.
    void step(playout::PlaylistManager& hub, double value);
    // The one undoable step from the start values to the last step's value.
    void finish(playout::PlaylistManager& hub);

private:
    std::optional<PictureControl> control_;
    std::vector<model::PlaylistItem> startCues_;
    std::optional<double> lastValue_;
};

// A step that is no drag: one undoable write to the selected cues.
void writePictureStep(playout::PlaylistManager& hub, PictureControl control, double value);
// Back to the control's neutral value, gravity untouched; one undoable write.
void resetPictureControl(playout::PlaylistManager& hub, PictureControl control);
// Tells the master renderer to read the program cues again.
void syncRenderState(playout::PlaylistManager& hub);

}  // namespace tv::ui::inspector
