/*
 * Builds the operator's fixed cue changes as Mutation closures and routes each one to either the
 * batch update or a single-cue update. There is one routing function per caller family. Values
 * decided from one cue, such as toggles and the next auto-follow mode, are worked out before the
 * closure is made and captured by value, so every cue receives the same result. Step commands
 * instead add to each cue's own current value inside the closure.
 */
#include "playout/CueBatchOperations.h"

#include "platform/MainThread.h"
#include "playout/PlaylistManager.h"

#include <cmath>
#include <utility>

namespace tv::playout {

namespace {

const QString kFit = QStringLiteral("fit");
const QString kCustom = QStringLiteral("custom");

// Only these four lower-case names pass, so callers must lower-case first; "Fill" fails here and
// "fill" passes.
bool isGravityMode(const QString& mode)
{
    return mode == kFit || mode == QStringLiteral("fill") || mode == QStringLiteral("stretch") || mode == kCustom;
}

// The cue a decided value is read from: the selected cue.
const std::optional<model::PlaylistItem>& referenceCue(PlaylistManager& manager) { return manager.selectedItem(); }

// With no selected cue nothing happens. Otherwise the mutation edits a copy, and the whole copy
// goes to updateItem.
void applyToCopyOfSelected(PlaylistManager& manager, const CueBatchOperations::Mutation& mutation)
{
    const auto& selected = manager.selectedItem();
    if (!selected)
        return;
    model::PlaylistItem copy = *selected;
    mutation(copy);
    manager.playbackController().updateItem(copy);
}

}  // namespace

// The high bound is checked before the low one, so if low exceeds high the result is low. Example
// with limits 0.1 and 4: 5.0 gives 4.0 and 0.0 gives 0.1. NaN fails both comparisons, so it is
// caught first and mapped to high.
double CueBatchOperations::limit(double x, double low, double high)
{
    if (std::isnan(x))
        return high;
    if (x > high)
        x = high;
    if (x < low)
        x = low;
    return x;
}

// ---- who receives a change ----

void CueBatchOperations::fromExternalControl(PlaylistManager& manager, const Mutation& mutation)
{
    platform::requireMainThread("fromExternalControl");
    // Any non-empty multiple selection goes to the batch, even one holding a single cue.
    if (!manager.selectedItemIds().isEmpty())
        manager.playbackController().updateSelectedItems(mutation);
    else
        applyToCopyOfSelected(manager, mutation);
}

void CueBatchOperations::fromInspector(PlaylistManager& manager, const Mutation& mutation)
{
    platform::requireMainThread("fromInspector");
    // Unlike external control, a multiple selection of exactly one cue still edits the selected
    // cue through a copy.
    if (manager.selectedItemIds().size() >= 2)
        manager.playbackController().updateSelectedItems(mutation);
    else
        applyToCopyOfSelected(manager, mutation);
}

void CueBatchOperations::fromRow(PlaylistManager& manager, const model::PlaylistItem& rowCue,
                                 const Mutation& mutation)
{
    platform::requireMainThread("fromRow");
    PlaybackController& controller = manager.playbackController();
    // The batch is used only when the clicked row belongs to a multiple selection of two or more.
    // Otherwise just the row's cue changes, even if other cues are selected.
    if (controller.isItemSelected(rowCue.id) && manager.selectedItemIds().size() >= 2) {
        controller.updateSelectedItems(mutation);
        return;
    }
    model::PlaylistItem copy = rowCue;
    mutation(copy);
    controller.updateItem(copy);
}

// ---- mutations ----

CueBatchOperations::Mutation CueBatchOperations::setLooping(bool on)
{
    return [on](model::PlaylistItem& cue) { cue.isLooping = on; };
}

CueBatchOperations::Mutation CueBatchOperations::setMuted(bool on)
{
    return [on](model::PlaylistItem& cue) { cue.isMuted = on; };
}

CueBatchOperations::Mutation CueBatchOperations::setSpeed(double speed)
{
    return [speed](model::PlaylistItem& cue) { cue.playbackSpeed = speed; };
}

CueBatchOperations::Mutation CueBatchOperations::setColor(model::CueColor color)
{
    return [color](model::PlaylistItem& cue) { cue.cueColor = color; };
}

CueBatchOperations::Mutation CueBatchOperations::setChannelMatrix(model::AudioChannelMatrix matrix)
{
    return [matrix = std::move(matrix)](model::PlaylistItem& cue) { cue.audioChannelMatrix = matrix; };
}

CueBatchOperations::Mutation CueBatchOperations::nextAutoFollow(const model::PlaylistItem& clicked)
{
    // The auto-follow modes run in a cycle: none, next (isLinked), previous (isLinkedUp), first
    // (isLinkedToFirst), hold last frame, then none again. A jump target counts as a mode here, so
    // a cue holding only a jump target goes to all-off.
    const bool linked = !clicked.isLinked && !clicked.isLinkedUp && !clicked.isLinkedToFirst &&
                        !clicked.holdLastFrame && !clicked.jumpTargetID;
    const bool linkedUp = clicked.isLinked;
    const bool linkedToFirst = clicked.isLinkedUp;
    const bool hold = clicked.isLinkedToFirst;
    return [=](model::PlaylistItem& cue) {
        cue.isLinked = linked;
        cue.isLinkedUp = linkedUp;
        cue.isLinkedToFirst = linkedToFirst;
        cue.holdLastFrame = hold;
        // Looping and the jump target are cleared only when some mode is turned on. Cycling back
        // to all-off leaves any jump target in place.
        if (linked || linkedUp || linkedToFirst || hold) {
            cue.isLooping = false;
            cue.jumpTargetID.reset();
        }
    };
}

// ---- external-control commands ----

void CueBatchOperations::loop(PlaylistManager& manager, std::optional<qint64> integer)
{
    const auto& reference = referenceCue(manager);
    // With an argument, only 1 means on. Without one, the result is the inverse of the selected
    // cue's looping, and on when no cue is selected.
    const bool on = integer ? *integer == 1 : !(reference && reference->isLooping);
    fromExternalControl(manager, setLooping(on));
}

void CueBatchOperations::mute(PlaylistManager& manager, std::optional<qint64> integer)
{
    const auto& reference = referenceCue(manager);
    const bool on = integer ? *integer == 1 : !(reference && reference->isMuted);
    fromExternalControl(manager, setMuted(on));
}

void CueBatchOperations::volume(PlaylistManager& manager, std::optional<double> level)
{
    // Example: a level of 0.3 gives 30 and 1.5 gives 100. A missing level gives 1.0 and so 100.
    // NaN times 100 stays NaN, which limit turns into 100.
    const double percent = limit(level.value_or(1.0) * kMaximumVolume, 0.0, kMaximumVolume);
    fromExternalControl(manager, [percent](model::PlaylistItem& cue) { cue.volume = percent; });
}

void CueBatchOperations::volumeBump(PlaylistManager& manager, std::optional<double> step)
{
    // A step given as a level becomes percentage points: the default 0.05 becomes 5.
    const double percentStep = step.value_or(kDefaultVolumeLevelStep) * kMaximumVolume;
    fromExternalControl(manager, [percentStep](model::PlaylistItem& cue) {
        // Each cue adds the step to its own volume. A cue at 97 plus 5 gives 102, which is limited
        // to 100.
        cue.volume = limit(cue.volume + percentStep, 0.0, kMaximumVolume);
    });
}

void CueBatchOperations::rate(PlaylistManager& manager, std::optional<double> value)
{
    // Example: a value of 5 gives 4 and 0 gives 0.1; a missing value gives 1.
    fromExternalControl(manager, setSpeed(limit(value.value_or(1.0), kMinimumRate, kMaximumRate)));
}

void CueBatchOperations::rateBump(PlaylistManager& manager, std::optional<double> delta)
{
    // Each cue adds the step to its own speed. A cue at 3.98 plus the default 0.05 gives 4.03,
    // which becomes 4.
    const double step = delta.value_or(kDefaultRateStep);
    fromExternalControl(manager, [step](model::PlaylistItem& cue) {
        cue.playbackSpeed = limit(cue.playbackSpeed + step, kMinimumRate, kMaximumRate);
    });
}

void CueBatchOperations::rateReset(PlaylistManager& manager) { fromExternalControl(manager, setSpeed(1.0)); }

void CueBatchOperations::gravity(PlaylistManager& manager, std::optional<QString> text)
{
    // Lower-casing first lets "FILL" match. Text that matches no known mode returns before any cue
    // is touched.
    const QString mode = text.value_or(kFit).toLower();
    if (!isGravityMode(mode))
        return;
    fromExternalControl(manager, [mode](model::PlaylistItem& cue) { cue.videoGravity = mode; });
}

void CueBatchOperations::scaleBump(PlaylistManager& manager, bool horizontal, std::optional<double> delta)
{
    const double step = delta.value_or(kDefaultScaleStep);
    fromExternalControl(manager, [horizontal, step](model::PlaylistItem& cue) {
        // The gravity becomes custom even when the scale is already at a limit and does not move.
        // Example: 0.07 minus 0.05 gives 0.02, which is raised to 0.05.
        cue.videoGravity = kCustom;
        double& scale = horizontal ? cue.customScaleX : cue.customScaleY;
        scale = limit(scale + step, kMinimumScale, kMaximumScale);
    });
}

void CueBatchOperations::scaleReset(PlaylistManager& manager)
{
    fromExternalControl(manager, [](model::PlaylistItem& cue) {
        cue.customScaleX = 1.0;
        cue.customScaleY = 1.0;
        cue.videoGravity = kFit;
    });
}

void CueBatchOperations::color(PlaylistManager& manager, std::optional<QString> text)
{
    const QString name = text.value_or(QStringLiteral("none")).toLower();
    // A name that is not a known colour gives no value and changes nothing.
    const auto color = model::fromString(name, static_cast<model::CueColor*>(nullptr));
    if (!color)
        return;
    fromExternalControl(manager, setColor(*color));
}

void CueBatchOperations::continueMode(PlaylistManager& manager, std::optional<qint64> mode)
{
    // Values 1, 2 and 3 each turn on one flag and the other two off. Any other value, 0 included,
    // turns all three off. Every value except 0 clears looping and the jump target, and
    // holdLastFrame is never changed here.
    const qint64 m = mode.value_or(0);
    fromExternalControl(manager, [m](model::PlaylistItem& cue) {
        cue.isLinked = m == 1;
        cue.isLinkedUp = m == 2;
        cue.isLinkedToFirst = m == 3;
        if (m != 0) {
            cue.isLooping = false;
            cue.jumpTargetID.reset();
        }
    });
}

// ---- cue inspector ----

void CueBatchOperations::speedPreset(PlaylistManager& manager, double preset)
{
    const auto& inspected = referenceCue(manager);
    // This acts as a toggle. Example: a preset of 2 when the selected cue already plays at 2 gives
    // 1, and otherwise gives 2. With no selected cue, the preset is used.
    const double speed = inspected && inspected->playbackSpeed == preset ? 1.0 : preset;
    fromInspector(manager, setSpeed(speed));
}

void CueBatchOperations::gravityButton(PlaylistManager& manager, const QString& label)
{
    const QString mode = label.toLower();
    fromInspector(manager, [mode](model::PlaylistItem& cue) {
        cue.videoGravity = mode;
        // The lower-cased label is stored without checking it against the known modes.
        if (mode != kCustom) {
            cue.customScaleX = 1.0;
            cue.customScaleY = 1.0;
        }
    });
}

void CueBatchOperations::resetCustomScales(PlaylistManager& manager)
{
    fromInspector(manager, [](model::PlaylistItem& cue) {
        cue.customScaleX = 1.0;
        cue.customScaleY = 1.0;
    });
}

void CueBatchOperations::colorSwatch(PlaylistManager& manager, model::CueColor swatch)
{
    const auto& inspected = referenceCue(manager);
    // Picking the swatch the selected cue already has clears the colour, and every target cue gets
    // that same result.
    fromInspector(manager, setColor(inspected && inspected->cueColor == swatch ? model::CueColor::none : swatch));
}

void CueBatchOperations::toggleMatrixCrosspoint(PlaylistManager& manager, qint64 input, qint64 output)
{
    const auto& inspected = referenceCue(manager);
    // The full matrix built from the selected cue, or a default one when it has none, replaces
    // each target cue's matrix. Crosspoints set only on other cues are therefore lost.
    model::AudioChannelMatrix matrix =
        inspected && inspected->audioChannelMatrix ? *inspected->audioChannelMatrix : model::AudioChannelMatrix();
    matrix.toggleCrosspoint(input, output);
    fromInspector(manager, setChannelMatrix(std::move(matrix)));
}

void CueBatchOperations::applyMatrixPreset(PlaylistManager& manager, model::AudioMatrixPreset preset)
{
    const auto& inspected = referenceCue(manager);
    model::AudioChannelMatrix matrix =
        inspected && inspected->audioChannelMatrix ? *inspected->audioChannelMatrix : model::AudioChannelMatrix();
    matrix.applyPreset(preset);
    fromInspector(manager, setChannelMatrix(std::move(matrix)));
}

// ---- cue row ----

void CueBatchOperations::rowLoop(PlaylistManager& manager, const model::PlaylistItem& rowCue)
{
    // The new state is decided from the row's cue. Turning looping on also turns off all
    // auto-follow modes and the jump target; turning it off leaves them as they are.
    const bool on = !rowCue.isLooping;
    fromRow(manager, rowCue, [on](model::PlaylistItem& cue) {
        cue.isLooping = on;
        if (on) {
            cue.isLinked = cue.isLinkedUp = cue.isLinkedToFirst = cue.holdLastFrame = false;
            cue.jumpTargetID.reset();
        }
    });
}

void CueBatchOperations::rowMute(PlaylistManager& manager, const model::PlaylistItem& rowCue)
{
    fromRow(manager, rowCue, setMuted(!rowCue.isMuted));
}

void CueBatchOperations::rowAutoFollow(PlaylistManager& manager, const model::PlaylistItem& rowCue)
{
    fromRow(manager, rowCue, nextAutoFollow(rowCue));
}

void CueBatchOperations::rowColor(PlaylistManager& manager, const model::PlaylistItem& rowCue, model::CueColor color)
{
    fromRow(manager, rowCue, setColor(color));
}

void CueBatchOperations::rowJumpTarget(PlaylistManager& manager, const model::PlaylistItem& rowCue,
                                       std::optional<QUuid> target)
{
    fromRow(manager, rowCue, [target](model::PlaylistItem& cue) {
        cue.jumpTargetID = target;
        // Setting a target turns off looping and every auto-follow mode. A missing target only
        // clears the jump target.
        if (target) {
            cue.isLooping = false;
            cue.isLinked = cue.isLinkedUp = cue.isLinkedToFirst = cue.holdLastFrame = false;
        }
    });
}

}  // namespace tv::playout
