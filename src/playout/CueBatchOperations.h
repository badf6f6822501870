#pragma once
// The fixed changes an operator applies to the selected cues at once, and
// who receives them. Each change is a mutation of one cue handed either to
// PlaybackController::updateSelectedItems (one step for every selected cue)
// or, applied to one copy, to updateItem; the three caller families choose
// differently:
// - external control: the batch whenever the multiple selection is not
//   empty, else the selected cue;
// - cue inspector: the batch with two or more cues multi-selected, else the
//   selected cue;
// - cue row: the batch when the row's cue is selected and two or more cues
//   are multi-selected, else the row's own cue (selection untouched).
// Values decided from one cue (a toggle, the next mode) are decided from the
// cue the command or control refers to and given alike to every cue.
//
// The external-control commands take their first argument already read as a
// number, a text or an integer (none when the message has none or it does
// not read so); their limits treat NaN as spelled out below. Main thread only.

#include "model/AudioChannelMatrix.h"
#include "model/AudioMatrixPreset.h"
#include "model/CueColor.h"
#include "model/PlaylistItem.h"
#include "playout/PlaybackController.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tv::playout {

class PlaylistManager;

class CueBatchOperations {
public:
    using Mutation = PlaybackController::Mutation;

    // Limits of the external-control commands.
    static constexpr double kMinimumRate = 0.1;
    static constexpr double kMaximumRate = 4.0;
    static constexpr double kDefaultRateStep = 0.05;
    static constexpr double kMinimumScale = 0.05;
    static constexpr double kMaximumScale = 8.0;
    static constexpr double kDefaultScaleStep = 0.05;
    // Cue volume is a percentage; the commands speak in levels 0...1.
    static constexpr double kMaximumVolume = 100.0;  // percent
    static constexpr double kDefaultVolumeLevelStep = 0.05;

    // ---- who receives a change ----
    static void fromExternalControl(PlaylistManager& manager, const Mutation& mutation);
    static void fromInspector(PlaylistManager& manager, const Mutation& mutation);
    static void fromRow(PlaylistManager& manager, const model::PlaylistItem& rowCue, const Mutation& mutation);

    // ---- external-control commands ----
    // 1 turns looping on, any other integer off; none: the opposite of the
    // selected cue's (on without a selected cue).
    static void loop(PlaylistManager& manager, std::optional<qint64> integer);
    static void mute(PlaylistManager& manager, std::optional<qint64> integer);
    // Level x 100, limited to 0...100; none or NaN: 100.
    static void volume(PlaylistManager& manager, std::optional<double> level);
    // Step x 100 (default 5) added, the sum limited to 0...100; NaN: 100.
    static void volumeBump(PlaylistManager& manager, std::optional<double> step);
    // Limited to at most 4 then at least 0.1; none: 1; NaN: 4.
    static void rate(PlaylistManager& manager, std::optional<double> value);
    static void rateBump(PlaylistManager& manager, std::optional<double> delta);
    static void rateReset(PlaylistManager& manager);
    // Lower-cased "fit", "fill", "stretch" or "custom"; none: "fit"; any
    // other text changes nothing.
    static void gravity(PlaylistManager& manager, std::optional<QString> text);
    // Sets "custom" and adds the delta (default 0.05), limited to at most 8
    // then at least 0.05; NaN: 8.
    static void scaleBump(PlaylistManager& manager, bool horizontal, std::optional<double> delta);
    static void scaleReset(PlaylistManager& manager);
    // Lower-cased colour name; none: no colour; any other text changes nothing.
    static void color(PlaylistManager& manager, std::optional<QString> text);
    // 1 next, 2 previous, 3 first; not 0 also clears looping and the jump
    // target; none: 0.
    static void continueMode(PlaylistManager& manager, std::optional<qint64> mode);

    // ---- cue inspector ----
    // The preset, or 1 when the inspected cue already plays at the preset.
    static void speedPreset(PlaylistManager& manager, double preset);
    // "Fit", "Fill", "Stretch" or "Custom"; any but custom resets the scales.
    static void gravityButton(PlaylistManager& manager, const QString& label);
    // Both custom scales back to 1, the gravity kept.
    static void resetCustomScales(PlaylistManager& manager);
    // The swatch's colour, or none when the inspected cue already has it.
    static void colorSwatch(PlaylistManager& manager, model::CueColor swatch);
    // The inspected cue's matrix (or the default one) with one crosspoint
    // toggled, or with a preset, replaces every selected cue's matrix.
    static void toggleMatrixCrosspoint(PlaylistManager& manager, qint64 input, qint64 output);
    static void applyMatrixPreset(PlaylistManager& manager, model::AudioMatrixPreset preset);

    // ---- cue row ----
    static void rowLoop(PlaylistManager& manager, const model::PlaylistItem& rowCue);
    static void rowMute(PlaylistManager& manager, const model::PlaylistItem& rowCue);
    // The next auto-follow mode after the row cue's.
    static void rowAutoFollow(PlaylistManager& manager, const model::PlaylistItem& rowCue);
    static void rowColor(PlaylistManager& manager, const model::PlaylistItem& rowCue, model::CueColor color);
    // None: no jump target; a cue: jump there, looping and auto-follow off.
    static void rowJumpTarget(PlaylistManager& manager, const model::PlaylistItem& rowCue,
                              std::optional<QUuid> target);

    // ---- the mutations ----
    [[nodiscard]] static Mutation setLooping(bool on);
    [[nodiscard]] static Mutation setMuted(bool on);
    [[nodiscard]] static Mutation setSpeed(double speed);
    [[nodiscard]] static Mutation setColor(model::CueColor color);
    [[nodiscard]] static Mutation setChannelMatrix(model::AudioChannelMatrix matrix);
    // The auto-follow settings shifted one place from `clicked`'s.
    [[nodiscard]] static Mutation nextAutoFollow(const model::PlaylistItem& clicked);
    // x limited to at most `high` then at least `low`; NaN gives `high`.
    [[nodiscard]] static double limit(double x, double low, double high);
};

}  // namespace tv::playout
