#pragma once
// What the compositor timeline toolbar shows and does, as pure functions of
// the editing model's values: the timecode readout, the chase pill, the
// marker and transport texts, which clip edits are possible, the zoom steps
// and the names of new tracks. Any thread.

#include "compositor/StageCompositorViewModel.h"

#include <QString>

#include <optional>

namespace tv::ui::toolbar_rules {

// The readout's fixed rate.
inline constexpr int kTimecodeFramesPerSecond = 30;
// Each zoom button press, in points per second.
inline constexpr double kZoomStep = 10.0;

// "HH:MM:SS:FF" at 30 frames a second, hours unwrapped; not finite or
// below 0: 00:00:00:00; past 64 bits of frames: saturated.
[[nodiscard]] QString formatTimecode(double seconds);

enum class ChaseState { off, syncing, locked };
[[nodiscard]] ChaseState chaseState(bool chaseEnabled, bool locked);
[[nodiscard]] QString chaseText(ChaseState state, const QString& incomingTimecode);
[[nodiscard]] QString chaseTooltip(bool chaseEnabled);

[[nodiscard]] QString loopTooltip(bool loopEnabled);

// The base text and, when the action doing the same has a key, " (key)".
[[nodiscard]] QString withShortcut(const QString& base, const std::optional<QString>& key);

struct ClipEditEnablement {
    bool split = false;
    bool duplicate = false;
    bool copy = false;
    bool paste = false;
    bool remove = false;
    friend bool operator==(const ClipEditEnablement&, const ClipEditEnablement&) = default;
};
[[nodiscard]] ClipEditEnablement clipEditEnablement(bool hasSelectedLayer, bool hasClipboard);

// The count badge from two selected layers on, the distribute buttons from three.
[[nodiscard]] bool showsDistributionGroup(qsizetype selectedCount);
[[nodiscard]] bool showsDistributeButtons(qsizetype selectedCount);
[[nodiscard]] QString selectionCountText(qsizetype selectedCount);

// A new marker stands at the playhead, never before 0.
[[nodiscard]] model::CompositionMarker newMarker(double scrubTime);

[[nodiscard]] double zoomedOut(double pixelsPerSecond);
[[nodiscard]] double zoomedIn(double pixelsPerSecond);
// A slider value within 1...400; not a number: none.
[[nodiscard]] std::optional<double> sliderZoom(double value);

// "Track " and the number of tracks plus one; existing names are not looked at.
[[nodiscard]] QString newTrackName(std::size_t trackCount);
[[nodiscard]] QString densityTitle(compositor::TimelineTrackHeight height);
[[nodiscard]] QString densityIcon(compositor::TimelineTrackHeight height);

}  // namespace tv::ui::toolbar_rules
