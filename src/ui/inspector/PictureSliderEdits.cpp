/*
 * Holds the picture-slider logic: a spec table indexed by control, readers and writers for a cue's
 * fields, and a drag session. Between begin and finish, each step pushes the value live into the
 * selected cue, into any on-air program copy on buffers a and b, and into the list. On finish the
 * session restores the start values and hands the end value to the playback controller as one
 * write. Steps and finish do nothing unless begin recorded a cue. Every write path ends by asking
 * the renderer, if there is one, to resync.
 */
#include "ui/inspector/PictureSliderEdits.h"

#include "model/ActiveBuffer.h"
#include "playout/PlaybackController.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "playout/ProgramRenderer.h"
#include "ui/inspector/CueFieldBinding.h"

#include <QSet>

namespace tv::ui::inspector {
namespace {

inline const QString kCustomGravity = QStringLiteral("custom");

// Indexed by the enum's value, so the rows must stay in the order width, height, zoom, brightness,
// contrast, saturation; only the three scale rows set custom gravity.
const PictureControlSpec kSpecs[] = {
    {"Scale X (Width)", 0.25, 4.0, 0.01, 1.0, true},
    {"Scale Y (Height)", 0.25, 4.0, 0.01, 1.0, true},
    {"Uniform Zoom", 0.25, 4.0, 0.01, 1.0, true},
    {"Brightness", -1.0, 1.0, 0.0, 0.0, false},
    {"Contrast", 0.0, 2.0, 0.0, 1.0, false},
    {"Saturation", 0.0, 2.0, 0.0, 1.0, false},
};

void setFields(PictureControl control, double value, model::PlaylistItem& cue)
{
    switch (control) {
    case PictureControl::width: cue.customScaleX = value; break;
    case PictureControl::height: cue.customScaleY = value; break;
    // Zoom writes one factor to both axes, so a cue at 1.2 by 0.8 dragged to 1.5 ends at 1.5 by
    // 1.5.
    case PictureControl::zoom:
        cue.customScaleX = value;
        cue.customScaleY = value;
        break;
    case PictureControl::brightness: cue.brightness = value; break;
    case PictureControl::contrast: cue.contrast = value; break;
    case PictureControl::saturation: cue.saturation = value; break;
    }
}

}  // namespace

const PictureControlSpec& pictureControlSpec(PictureControl control) { return kSpecs[static_cast<int>(control)]; }

double pictureValue(PictureControl control, const model::PlaylistItem& cue)
{
    switch (control) {
    case PictureControl::width: return cue.customScaleX;
    case PictureControl::height: return cue.customScaleY;
    // The mean of both axes: a cue at 1.2 by 0.8 reads 1.0.
    case PictureControl::zoom: return (cue.customScaleX + cue.customScaleY) / 2.0;
    case PictureControl::brightness: return cue.brightness;
    case PictureControl::contrast: return cue.contrast;
    case PictureControl::saturation: return cue.saturation;
    }
    return 0.0;
}

QString pictureReadout(PictureControl control, const model::PlaylistItem& cue)
{
    // A factor of 1.25 reads "125%"; brightness carries a sign, so 0.3 reads "+30%" and -0.3 reads
    // "-30%".
    const double percent = pictureValue(control, cue) * 100.0;
    return QString::asprintf(control == PictureControl::brightness ? "%+.0f%%" : "%.0f%%", percent);
}

void applyPictureValue(PictureControl control, double value, model::PlaylistItem& cue)
{
    setFields(control, value, cue);
    // Only the scale controls switch gravity to custom; resetPictureControl calls setFields
    // directly and so leaves gravity alone.
    if (pictureControlSpec(control).setsCustomGravity)
        cue.videoGravity = kCustomGravity;
}

void syncRenderState(playout::PlaylistManager& hub)
{
    // Without a renderer in the services, the resync is skipped.
    if (playout::ProgramRenderer* renderer = hub.services().renderer)
        renderer->syncRenderState();
}

void PictureDragSession::begin(playout::PlaylistManager& hub, PictureControl control)
{
    control_ = control;
    startCues_.clear();
    lastValue_.reset();
    // Otherwise only the list entry whose id matches the selected cue is copied, so a selected cue
    // missing from the list leaves startCues_ empty and every later step does nothing.
    if (isBatch(hub)) {
        for (const model::PlaylistItem* cue : multiSelectedCues(hub))
            startCues_.push_back(*cue);
    } else if (hub.selectedItem()) {
        // The list's copy: the one the undo step restores.
        for (const model::PlaylistItem& cue : hub.items())
            if (cue.id == hub.selectedItem()->id)
                startCues_.push_back(cue);
    }
}

void PictureDragSession::step(playout::PlaylistManager& hub, double value)
{
    // Nothing happens before begin, or when begin found no cue.
    if (!control_ || startCues_.empty())
        return;
    const PictureControl control = *control_;
    lastValue_ = value;
    // The selected cue is written through a copy and setSelectedItem, separately from the list
    // edit below.
    if (hub.selectedItem()) {
        model::PlaylistItem selected = *hub.selectedItem();
        applyPictureValue(control, value, selected);
        hub.setSelectedItem(selected);
    }
    playout::PlaybackEngine& engine = hub.playbackEngine();
    QSet<QUuid> ids;
    for (const model::PlaylistItem& cue : startCues_)
        ids.insert(cue.id);
    // Both program buffers are checked, and only an on-air copy of a dragged cue gets the value,
    // so the live picture follows the drag.
    for (const model::ActiveBuffer buffer : {model::ActiveBuffer::a, model::ActiveBuffer::b}) {
        std::optional<model::PlaylistItem> onAir = engine.currentProgramItem(buffer);
        if (onAir && ids.contains(onAir->id)) {
            applyPictureValue(control, value, *onAir);
            engine.setCurrentProgramItem(buffer, std::move(onAir));
        }
    }
    // The list gets the value with no undo step; finish depends on startCues_ to undo this before
    // it records.
    hub.editItems([&](std::vector<model::PlaylistItem>& items) {
        for (model::PlaylistItem& cue : items)
            if (ids.contains(cue.id))
                applyPictureValue(control, value, cue);
    });
    syncRenderState(hub);
}

void PictureDragSession::finish(playout::PlaylistManager& hub)
{
    const std::optional<PictureControl> control = control_;
    const std::optional<double> value = lastValue_;
    // The session is cleared first, so the next begin starts fresh even when this call returns
    // early; a drag without a step records nothing.
    std::vector<model::PlaylistItem> starts = std::move(startCues_);
    control_.reset();
    lastValue_.reset();
    startCues_.clear();
    if (!control || !value || starts.empty())
        return;
    // The live steps stored the values already: put the start values back
    // so that the controller records the whole drag as one step.
    QSet<QUuid> ids;
    for (const model::PlaylistItem& cue : starts)
        ids.insert(cue.id);
    // Each list entry with a recorded id gets its start copy back, so the controller sees the
    // whole change from start to end.
    hub.editItems([&](std::vector<model::PlaylistItem>& items) {
        for (model::PlaylistItem& cue : items)
            for (const model::PlaylistItem& start : starts)
                if (cue.id == start.id)
                    cue = start;
    });
    // The lambda captures copies of ids and of both values, so it needs none of the locals once it
    // is handed to the controller.
    const auto mutation = [control = *control, value = *value, ids](model::PlaylistItem& cue) {
        if (ids.contains(cue.id))
            applyPictureValue(control, value, cue);
    };
    // Two or more start cues go through updateSelectedItems with the mutation; a single cue is
    // copied from its start value, mutated and sent through updateItem.
    if (starts.size() > 1) {
        hub.playbackController().updateSelectedItems(mutation);
    } else {
        model::PlaylistItem copy = starts.front();
        mutation(copy);
        hub.playbackController().updateItem(copy);
    }
    syncRenderState(hub);
}

void writePictureStep(playout::PlaylistManager& hub, PictureControl control, double value)
{
    // One write to the selected cues, then a resync so the program output shows the new value.
    writeSelected(hub, true, [control, value](model::PlaylistItem& cue) { applyPictureValue(control, value, cue); });
    syncRenderState(hub);
}

void resetPictureControl(playout::PlaylistManager& hub, PictureControl control)
{
    const double neutral = pictureControlSpec(control).fallback;
    // Uses setFields rather than applyPictureValue, so videoGravity stays as it was; resetting
    // zoom sets both factors back to 1.0.
    writeSelected(hub, true, [control, neutral](model::PlaylistItem& cue) { setFields(control, neutral, cue); });
    syncRenderState(hub);
}

}  // namespace tv::ui::inspector
