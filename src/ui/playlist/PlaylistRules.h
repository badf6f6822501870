#pragma once
// The cue list's rules as plain functions over plain inputs: which rows
// show, the time and duration texts, the row's state and colours, the
// number badge, the auto-follow mode, the jump palette and badges, the
// menu titles and the preview panel's in and out points. The views only
// draw what these answer; tests call them directly. Pure.

#include "model/PlaylistItem.h"
#include "model/AppTheme.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tv::ui::playlist_rules {

// ---- rows ----
struct DisplayedItem {
    qint64 originalIndex = 0;  // 1-based position in the whole list
    const model::PlaylistItem* item = nullptr;
};
// Every cue up to the first group; a group's cues only while it is expanded.
[[nodiscard]] std::vector<DisplayedItem> displayedItems(const std::vector<model::PlaylistItem>& items);

// ---- time texts ----
// "--:--" (or "--:--:--") for an absent, non-finite or out-of-range time.
[[nodiscard]] QString timeText(std::optional<double> seconds, bool withHours);
// "elapsed / duration", both with hours when either reaches an hour.
[[nodiscard]] QString activeTimecodeText(double programTime, std::optional<double> duration);
// The filled width of the 180-pt progress bar.
[[nodiscard]] double progressWidth(double programTime, double duration, double trackWidth = 180);
// "Loading..." while unknown, "Media Missing" when it will stay unknown
// because the media is not there; "--:--" when not finite.
[[nodiscard]] QString durationText(std::optional<double> duration, bool mediaMissing = false);

// ---- row state ----
struct RowState {
    bool onAir = false;
    bool activeProgram = false;
    bool preview = false;
    bool selected = false;
};
struct RowColors {
    QColor background;
    std::optional<QColor> stateMark;  // none: no mark, the cue colour bar shows
    std::optional<QColor> colorBar;
    QColor badgeFill;
    QColor badgeText;
};
[[nodiscard]] RowColors rowColors(const RowState& state, model::CueColor cueColor, model::AppTheme theme,
                                  double brightness);
[[nodiscard]] QString badgeLabel(const model::PlaylistItem& item, qint64 index);
[[nodiscard]] double badgeWidth(const QString& label);
[[nodiscard]] int badgeFontPixelSize(const QString& label);
// "%.4g×"; empty at exactly 1.
[[nodiscard]] QString speedBadgeText(double speed);
// "SEQ 250f"; empty without a sequence descriptor or for another kind.
[[nodiscard]] QString sequenceBadgeText(const model::PlaylistItem& item);

// ---- auto-follow ----
enum class AutoFollowMode { linkedToNext, linkedToFirst, linkedToPrevious, holdLastFrame, jump, disabled,
                            autoPlayWrapping, autoPlay };
[[nodiscard]] AutoFollowMode autoFollowMode(const model::PlaylistItem& item, bool isAutoPlay, bool isLastCue);
[[nodiscard]] QString autoFollowHelp(AutoFollowMode mode);

// ---- jumps ----
// The colour of each jump target id: the palette by the order of the ids'
// texts, computed once per list.
class JumpColors {
public:
    explicit JumpColors(const std::vector<model::PlaylistItem>& items);
    JumpColors() = default;
    [[nodiscard]] QColor colorOf(const QUuid& id) const;
    [[nodiscard]] static bool isLight(const QColor& color);
    [[nodiscard]] static QColor palette(int index);  // 0...8
    [[nodiscard]] static QColor fallback();

private:
    QHash<QUuid, int> position_;
};
// Where each cue stands and which cues jump to it, built once per list so
// that a painted row's badges cost no pass over the list.
struct JumpIndex {
    JumpIndex() = default;
    explicit JumpIndex(const std::vector<model::PlaylistItem>& items);
    QHash<QUuid, qsizetype> positionByID;              // the first cue with the id
    QHash<QUuid, QList<qsizetype>> sourcesByTarget;    // in list order
};
[[nodiscard]] QString jumpBadgeText(const std::vector<model::PlaylistItem>& items, const JumpIndex& index,
                                    const model::PlaylistItem& cue);
[[nodiscard]] QString targetedByText(const std::vector<model::PlaylistItem>& items, const JumpIndex& index,
                                     const model::PlaylistItem& cue);
[[nodiscard]] QString jumpBadgeHelp(const std::vector<model::PlaylistItem>& items, const JumpIndex& index,
                                    const model::PlaylistItem& cue);
[[nodiscard]] QString targetedByHelp(const std::vector<model::PlaylistItem>& items, const JumpIndex& index,
                                     const model::PlaylistItem& cue);
// "p. [cueID]" or "p."; a cue not in the list: its name.
[[nodiscard]] QString cueReference(const std::vector<model::PlaylistItem>& items, const model::PlaylistItem& cue);
// "Jump ➔ " and the target; empty when the target left the list.
[[nodiscard]] QString jumpBadgeText(const std::vector<model::PlaylistItem>& items, const model::PlaylistItem& cue);
[[nodiscard]] QString jumpBadgeHelp(const std::vector<model::PlaylistItem>& items, const model::PlaylistItem& cue);
// "Targeted by ..."; empty when no cue jumps here.
[[nodiscard]] QString targetedByText(const std::vector<model::PlaylistItem>& items, const model::PlaylistItem& cue);
[[nodiscard]] QString targetedByHelp(const std::vector<model::PlaylistItem>& items, const model::PlaylistItem& cue);
// The context menu's "3. [12.5] Intro".
[[nodiscard]] QString jumpTargetTitle(qsizetype position, const model::PlaylistItem& cue);

// ---- selection rule of the row's controls ----
[[nodiscard]] bool actsOnSelection(bool rowSelected, qsizetype selectedIdCount);

// ---- preview panel ----
[[nodiscard]] model::PlaylistItem withInPointAt(model::PlaylistItem cue, double previewTime);
[[nodiscard]] model::PlaylistItem withOutPointAt(model::PlaylistItem cue, double previewTime);
// The out point, else the duration, else 0.
[[nodiscard]] double gotoOutTime(const model::PlaylistItem& cue);

}  // namespace tv::ui::playlist_rules
