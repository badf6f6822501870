#pragma once
// The cue inspector's rules apart from drawing: which sections a kind of
// cue gets, the texts its sections show, how typed numbers are read and how
// the playback range is held together. Pure functions; any thread.

#include "model/MediaType.h"

#include <QLocale>
#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace tv::model {
struct PlaylistItem;
}

namespace tv::ui::inspector {

enum class SectionKind {
    cueHeader,
    metadata,
    playback,
    timecode,
    imageDuration,
    imageSequence,
    waitDuration,
    video,
    audio,
    composition,
};

// The sections the frame builds for an inspected cue of `type`, in order.
[[nodiscard]] std::vector<SectionKind> sectionsFor(model::MediaType type);

// Whether a section of one kind of cue (image, wait, composition) shows:
// with at most one id selected when the inspected cue is of that kind, with
// more when every selected cue in the list is (and there is one).
[[nodiscard]] bool showsKindSection(model::MediaType kind, const model::PlaylistItem& inspected, qsizetype selectedIds,
                                    const std::vector<const model::PlaylistItem*>& selectedCues);

// "%02d:%02d.%d" below an hour, "%02d:%02d:%02d.%d" from one hour, tenths
// cut; "00:00.0" for no duration; "--:--" for a time that is not finite or
// beyond 64 bits.
[[nodiscard]] QString durationText(std::optional<double> seconds);
// "QuickTime (.mov)", "MKV File", "Virtual Cue" ... by kind and extension.
[[nodiscard]] QString formatLabel(model::MediaType type, const QUrl& url);
// "N/A" for wait and composition cues; else the size in SI units, or
// "Unknown" without one.
[[nodiscard]] QString sizeText(model::MediaType type, std::optional<qint64> bytes);
// "2 Audio, 3 Video" over the kinds audio, video and image.
[[nodiscard]] QString mediaKindSummary(const std::vector<const model::PlaylistItem*>& cues);
[[nodiscard]] double totalDuration(const std::vector<const model::PlaylistItem*>& cues);

// "24 fps", "29.970 fps".
[[nodiscard]] QString frameRateLabel(double rate);
inline constexpr double kStandardFrameRates[] = {23.976, 24.0, 25.0, 29.97, 30.0, 48.0, 50.0, 59.94, 60.0};

inline constexpr double kSpeedPresets[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
// "Normal" for exactly 1, else "%.2g×".
[[nodiscard]] QString speedText(double speed);
[[nodiscard]] QString speedPresetLabel(double preset);
[[nodiscard]] QString speedPresetHelp(double preset);
// The jump picker's entry for the cue at 0-based `index`: "3. [12] Intro",
// or "3. Intro" without a cue number.
[[nodiscard]] QString jumpEntryText(const model::PlaylistItem& cue, qsizetype index);

// ---- target output ----
inline constexpr const char* kProgramOutputTitle = "Program Mix (All Outputs)";
struct TargetOutputChoice {
    QString title;
    qint64 outputIndex = -1;  // -1: the program mix

    friend bool operator==(const TargetOutputChoice&, const TargetOutputChoice&) = default;
};
// The outputs a cue may play on by itself: the program mix, then each canvas
// output from the second on (the first shows the program), named as the
// canvas names it ("OUT 3" when it has no name). A cue bound to an output
// the canvas does not have keeps an entry of its own, "OUT 5 (not in the
// canvas)".
[[nodiscard]] std::vector<TargetOutputChoice> targetOutputChoices(const std::vector<QString>& outputNames,
                                                                  qint64 current);
// What the picker shows for `current`: the program mix for any index below 1.
[[nodiscard]] QString targetOutputTitle(const std::vector<QString>& outputNames, qint64 current);

// ---- playback range ----
inline constexpr double kMinimumRange = 0.1;  // seconds between in and out point
// D: the known duration, or none.
[[nodiscard]] std::optional<double> knownDuration(const model::PlaylistItem& cue);
// The in point written as `value`, at most the out point (or the duration)
// less 0.1, at least 0. Without out point and duration there is no upper limit.
[[nodiscard]] double clampedInPoint(double value, const model::PlaylistItem& cue, std::optional<double> duration);
// The out point written as `value`: at least in point + 0.1, and at most
// the duration when that is known.
[[nodiscard]] double clampedOutPoint(double value, const model::PlaylistItem& cue, std::optional<double> duration);

// ---- typed numbers ----
// A duration field: an optional sign, digits with an optional fraction and
// an optional exponent, with a point whatever the locale, no blanks. Only a
// finite number above 0 is given.
[[nodiscard]] std::optional<double> parsePositiveSeconds(const QString& text);
// A locale-formatted number that is finite.
[[nodiscard]] std::optional<double> parseLocaleNumber(const QString& text, const QLocale& locale = QLocale());

}  // namespace tv::ui::inspector
