/*
 * Pure helpers behind the cue list that keep no state of their own. They decide which cues are
 * displayed and turn cue fields and row state into text, colours and badge sizes for painting,
 * tooltips and accessibility. JumpIndex precomputes each cue's position and the list of cues
 * jumping to each target, so the badge functions need no repeated scans; the overloads without an
 * index build a fresh one on every call. Every number shown to the user counts positions from one.
 */
#include "ui/playlist/PlaylistRules.h"

#include "model/CueColor.h"
#include "ui/common/ThemeColors.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tv::ui::playlist_rules {

using namespace Qt::Literals::StringLiterals;
using model::MediaType;
using model::PlaylistItem;

// Groups are always shown, and a collapsed group hides the cues after it up to the next group;
// cues before any group always show. Example: [G1 collapsed, a, G2 expanded, b] gives rows (1,G1),
// (3,G2), (4,b), where each number is the one-based position in the full list.
std::vector<DisplayedItem> displayedItems(const std::vector<PlaylistItem>& items)
{
    std::vector<DisplayedItem> rows;
    rows.reserve(items.size());
    bool open = true;
    for (size_t i = 0; i < items.size(); ++i) {
        const PlaylistItem& cue = items[i];
        if (cue.mediaType == MediaType::group) {
            rows.push_back({static_cast<qint64>(i) + 1, &cue});
            open = cue.isGroupExpanded;
        } else if (open) {
            rows.push_back({static_cast<qint64>(i) + 1, &cue});
        }
    }
    return rows;
}

namespace {

// Whole seconds towards zero, or none when the time has none (not finite,
// beyond 64 bits).
std::optional<qint64> wholeSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    const double t = std::trunc(seconds);
    // 2^63 is exactly representable; anything at or beyond it is not a qint64.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(t);
}

// Worked example: 3725 gives "01:02:05", and 125 without hours gives "02:05". From 3600 up the
// hours always show, so the minutes never wrap silently. Hours are not limited to two digits.
QString clockText(qint64 n, bool withHours)
{
    const qint64 hours = n / 3600;
    const qint64 minutes = (n % 3600) / 60;
    const qint64 secs = n % 60;
    if (withHours || n >= 3600)
        return QString::asprintf("%02lld:%02lld:%02lld", hours, minutes, secs);
    return QString::asprintf("%02lld:%02lld", minutes, secs);
}

}  // namespace

QString timeText(std::optional<double> seconds, bool withHours)
{
    const std::optional<qint64> t = seconds ? wholeSeconds(*seconds) : std::nullopt;
    // The placeholder has the same shape as the real text for the chosen hour mode.
    if (!t)
        return withHours ? u"--:--:--"_s : u"--:--"_s;
    // Negative times show as zero.
    return clockText(std::max<qint64>(*t, 0), withHours);
}

QString activeTimecodeText(double programTime, std::optional<double> duration)
{
    // Both halves share the hour format so they line up. Example: 59.5 seconds into a 3900-second
    // cue gives "00:00:59 / 01:05:00".
    const bool withHours = (duration && *duration >= 3600) || programTime >= 3600;
    return timeText(programTime, withHours) + u" / "_s + timeText(duration, withHours);
}

double progressWidth(double programTime, double duration, double trackWidth)
{
    // A zero, negative or NaN duration gives an empty bar. Example: 30 seconds into 120 on a
    // 180-point track gives 45, and a ratio above 1 fills the whole track.
    if (!(duration > 0))
        return 0;
    const double ratio = programTime / duration;
    if (!(ratio >= 0))  // negative or NaN
        return 0;
    return trackWidth * std::min(ratio, 1.0);
}

QString durationText(std::optional<double> duration, bool mediaMissing)
{
    // A cue with no known duration reads "Media Missing" when its media is missing and
    // "Loading..." otherwise.
    if (!duration)
        return mediaMissing ? u"Media Missing"_s : u"Loading..."_s;
    return timeText(duration, false);
}

RowColors rowColors(const RowState& state, model::CueColor cueColor, model::AppTheme theme, double brightness)
{
    RowColors colors;
    const bool coloured = cueColor != model::CueColor::none;
    const QColor cue = toQColor(model::color(cueColor));
    // The background follows the first that applies: on air, preview, selected, cue colour, then
    // the theme colour.
    if (state.onAir)
        colors.background = withAlpha(system_color::red(), 0.15);
    else if (state.preview)
        colors.background = withAlpha(system_color::yellow(), 0.12);
    else if (state.selected)
        colors.background = withAlpha(system_color::yellow(), 0.06);
    else if (coloured)
        colors.background = withAlpha(cue, 0.08);
    else
        colors.background = toQColor(model::backgroundColor(theme, brightness));
    // Without a cue colour the colour bar keeps RowColors' default.
    if (coloured)
        colors.colorBar = cue;
    // A coloured cue that is neither on air nor in preview keeps the default state mark.
    if (state.onAir)
        colors.stateMark = system_color::red();
    else if (state.preview)
        colors.stateMark = system_color::yellow();
    else if (!coloured)
        colors.stateMark = QColor(Qt::transparent);
    if (state.onAir) {
        colors.badgeFill = system_color::red();
        colors.badgeText = Qt::white;
    } else if (state.preview) {
        colors.badgeFill = system_color::yellow();
        colors.badgeText = Qt::black;
    } else {
        colors.badgeFill = withAlpha(system_color::grey(), 0.3);
        colors.badgeText = primaryTextColor(theme, brightness);
    }
    return colors;
}

QString badgeLabel(const PlaylistItem& item, qint64 index)
{
    // Without a cue number, the badge shows the cue's position.
    return item.cueID.isEmpty() ? QString::number(index) : item.cueID;
}

double badgeWidth(const QString& label)
{
    // 7 points per character plus 8, never below 22, the button height. Examples: "12" gives 22
    // and "A10B" gives 36.
    return std::max(7.0 * static_cast<double>(label.size()) + 8.0, 22.0);
}

int badgeFontPixelSize(const QString& label)
{
    // Labels of four or more characters get the smaller 9-pixel font.
    return label.size() < 4 ? 11 : 9;
}

QString speedBadgeText(double speed)
{
    // Only an exact 1.0 shows no badge. %.4g keeps at most four significant digits, e.g. 1.5 gives
    // "1.5×" and 0.333333 gives "0.3333×".
    if (speed == 1.0)
        return {};
    return QString::asprintf("%.4g", speed) + QChar(0x00D7);
}

QString sequenceBadgeText(const PlaylistItem& item)
{
    // Only an image sequence that has a descriptor gets this badge.
    if (item.mediaType != MediaType::imageSequence || !item.imageSequenceDescriptor)
        return {};
    return u"SEQ %1f"_s.arg(item.imageSequenceDescriptor->frameCount);
}

// The link flags, hold and jump are checked in this fixed order and the first set one wins.
// Without auto play, or on a looping cue, the mode is disabled; the last cue under auto play
// wraps.
AutoFollowMode autoFollowMode(const PlaylistItem& item, bool isAutoPlay, bool isLastCue)
{
    if (item.isLinked)
        return AutoFollowMode::linkedToNext;
    if (item.isLinkedToFirst)
        return AutoFollowMode::linkedToFirst;
    if (item.isLinkedUp)
        return AutoFollowMode::linkedToPrevious;
    if (item.holdLastFrame)
        return AutoFollowMode::holdLastFrame;
    if (item.jumpTargetID)
        return AutoFollowMode::jump;
    if (!isAutoPlay || item.isLooping)
        return AutoFollowMode::disabled;
    return isLastCue ? AutoFollowMode::autoPlayWrapping : AutoFollowMode::autoPlay;
}

QString autoFollowHelp(AutoFollowMode mode)
{
    switch (mode) {
    case AutoFollowMode::linkedToNext:
        return u"Auto-Follow mode: LINKED TO NEXT CUE (plays next cue when this cue ends)"_s;
    case AutoFollowMode::linkedToFirst:
        return u"Auto-Follow mode: LINKED TO FIRST CUE (plays first cue in scene/group or playlist when this cue ends)"_s;
    case AutoFollowMode::linkedToPrevious:
        return u"Auto-Follow mode: LINKED TO PREVIOUS CUE (plays previous cue when this cue ends)"_s;
    case AutoFollowMode::holdLastFrame:
        return u"Auto-Follow mode: HOLD LAST FRAME (pauses playout on the final frame when this cue ends)"_s;
    case AutoFollowMode::jump: return u"Auto-Follow mode: JUMP TO SPECIFIC CUE"_s;
    case AutoFollowMode::disabled: return u"Auto-Follow mode: DISABLED (stops playout when this cue ends)"_s;
    case AutoFollowMode::autoPlayWrapping:
        return u"Auto-Follow mode: AUTO PLAY ACTIVE (Linked to first cue when playlist ends)"_s;
    case AutoFollowMode::autoPlay: return u"Auto-Follow mode: AUTO PLAY ACTIVE (Linked to next cue)"_s;
    }
    // Reached only for a value outside the enum.
    return {};
}

// Collects the distinct jump targets, sorts them by their id's upper-case text, and numbers them
// in that order. Each target's colour therefore depends only on the set of targets, not on where
// the jumping cues stand in the list.
JumpColors::JumpColors(const std::vector<PlaylistItem>& items)
{
    std::vector<QString> texts;
    QHash<QString, QUuid> byText;
    for (const PlaylistItem& cue : items) {
        if (!cue.jumpTargetID)
            continue;
        const QString text = cue.jumpTargetID->toString(QUuid::WithoutBraces).toUpper();
        if (!byText.contains(text)) {
            byText.insert(text, *cue.jumpTargetID);
            texts.push_back(text);
        }
    }
    std::sort(texts.begin(), texts.end());
    for (size_t i = 0; i < texts.size(); ++i)
        position_.insert(byText.value(texts[i]), static_cast<int>(i));
}

QColor JumpColors::palette(int index)
{
    // cyan, pink, yellow, green, orange, mint, indigo, teal, red
    switch (index % 9) {
    case 0: return system_color::cyan();
    case 1: return QColor::fromRgbF(1.0F, 0.18F, 0.33F);
    case 2: return system_color::yellow();
    case 3: return system_color::green();
    case 4: return QColor::fromRgbF(1.0F, 0.58F, 0.0F);
    case 5: return QColor::fromRgbF(0.0F, 0.78F, 0.75F);
    case 6: return QColor::fromRgbF(0.35F, 0.34F, 0.84F);
    case 7: return QColor::fromRgbF(0.19F, 0.69F, 0.78F);
    default: return system_color::red();
    }
}

QColor JumpColors::fallback()
{
    return QColor::fromRgbF(0.69F, 0.32F, 0.87F);  // purple
}

QColor JumpColors::colorOf(const QUuid& id) const
{
    const auto found = position_.constFind(id);
    // An id that no cue jumps to gets the fallback colour.
    return found == position_.constEnd() ? fallback() : palette(*found);
}

bool JumpColors::isLight(const QColor& color)
{
    // True for exact equality with only four palette colours. The fallback and every other colour
    // count as not light.
    return color == system_color::yellow() || color == system_color::cyan() || color == palette(5) ||
           color == system_color::green();
}

namespace {

// A linear scan that returns the first match.
std::optional<qsizetype> positionOf(const std::vector<PlaylistItem>& items, const QUuid& id)
{
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == id)
            return static_cast<qsizetype>(i);
    }
    return std::nullopt;
}

QString numbered(qsizetype position, const PlaylistItem& cue)
{
    const QString number = QString::number(position + 1);
    // Example: position 0 with cue number "A" gives "1. [A]", and with no cue number gives "1.".
    return cue.cueID.isEmpty() ? number + u"."_s : number + u". ["_s + cue.cueID + u"]"_s;
}

}  // namespace

QString cueReference(const std::vector<PlaylistItem>& items, const PlaylistItem& cue)
{
    const std::optional<qsizetype> position = positionOf(items, cue.id);
    // A cue not found in the list is referred to by its name alone.
    return position ? numbered(*position, cue) : cue.name;
}

// For a duplicate id the first position is kept. Sources are listed in list order, one entry per
// jumping cue.
JumpIndex::JumpIndex(const std::vector<PlaylistItem>& items)
{
    positionByID.reserve(static_cast<qsizetype>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        const PlaylistItem& cue = items[i];
        if (!positionByID.contains(cue.id))
            positionByID.insert(cue.id, static_cast<qsizetype>(i));
        if (cue.jumpTargetID)
            sourcesByTarget[*cue.jumpTargetID].append(static_cast<qsizetype>(i));
    }
}

QString jumpBadgeText(const std::vector<PlaylistItem>& items, const JumpIndex& index, const PlaylistItem& cue)
{
    if (!cue.jumpTargetID)
        return {};
    const auto target = index.positionByID.constFind(*cue.jumpTargetID);
    // A target id not found in the list gives no badge.
    if (target == index.positionByID.constEnd())
        return {};
    const PlaylistItem& t = items[static_cast<size_t>(*target)];
    // Names of 23 or more characters are cut to 20 plus "...", so the name part never exceeds 23
    // characters.
    const QString name = t.name.size() < 23 ? t.name : t.name.left(20) + u"..."_s;
    return u"Jump "_s + QChar(0x2794) + u" "_s + numbered(*target, t) + u" "_s + name;
}

QString jumpBadgeHelp(const std::vector<PlaylistItem>& items, const JumpIndex& index, const PlaylistItem& cue)
{
    if (!cue.jumpTargetID)
        return {};
    const auto target = index.positionByID.constFind(*cue.jumpTargetID);
    if (target == index.positionByID.constEnd())
        return {};
    return u"When finished, playout jumps directly to: "_s + items[static_cast<size_t>(*target)].name;
}

QString targetedByText(const std::vector<PlaylistItem>& items, const JumpIndex& index, const PlaylistItem& cue)
{
    const auto sources = index.sourcesByTarget.constFind(cue.id);
    if (sources == index.sourcesByTarget.constEnd())
        return {};
    QStringList references;
    // References follow the order in which the jumping cues appear in the list.
    for (const qsizetype i : *sources)
        references.append(numbered(i, items[static_cast<size_t>(i)]));
    return u"Targeted by "_s + references.join(u", "_s);
}

QString targetedByHelp(const std::vector<PlaylistItem>& items, const JumpIndex& index, const PlaylistItem& cue)
{
    const auto sources = index.sourcesByTarget.constFind(cue.id);
    if (sources == index.sourcesByTarget.constEnd())
        return {};
    QStringList names;
    for (const qsizetype i : *sources)
        names.append(items[static_cast<size_t>(i)].name);
    return u"This cue is the jump target for: "_s + names.join(u", "_s);
}

// Each of these four overloads builds a JumpIndex, a full pass over the list, on every call. When
// labelling many rows, build one index and call the indexed versions instead.
QString jumpBadgeText(const std::vector<PlaylistItem>& items, const PlaylistItem& cue)
{
    return jumpBadgeText(items, JumpIndex(items), cue);
}

QString jumpBadgeHelp(const std::vector<PlaylistItem>& items, const PlaylistItem& cue)
{
    return jumpBadgeHelp(items, JumpIndex(items), cue);
}

QString targetedByText(const std::vector<PlaylistItem>& items, const PlaylistItem& cue)
{
    return targetedByText(items, JumpIndex(items), cue);
}

QString targetedByHelp(const std::vector<PlaylistItem>& items, const PlaylistItem& cue)
{
    return targetedByHelp(items, JumpIndex(items), cue);
}

QString jumpTargetTitle(qsizetype position, const PlaylistItem& cue)
{
    return numbered(position, cue) + u" "_s + cue.name;
}

bool actsOnSelection(bool rowSelected, qsizetype selectedIdCount)
{
    // True only when the row itself is selected and at least one other id is selected too;
    // otherwise only the single row is affected.
    return rowSelected && selectedIdCount > 1;
}

PlaylistItem withInPointAt(PlaylistItem cue, double previewTime)
{
    cue.inPoint = previewTime;
    // Keeps the out point after the new in point: an out point at or before it moves to 0.1 later,
    // capped at the duration. Example: in 10, old out 8, duration 10.05 gives out 10.05.
    if (cue.outPoint && *cue.outPoint <= previewTime) {
        double out = previewTime + 0.1;
        if (cue.duration && *cue.duration < out)
            out = *cue.duration;
        cue.outPoint = out;
    }
    return cue;
}

PlaylistItem withOutPointAt(PlaylistItem cue, double previewTime)
{
    cue.outPoint = previewTime;
    // An in point at or after the new out point moves to 0.1 earlier, floored at 0. Example: out
    // 0.05 gives in 0.
    if (previewTime <= cue.inPoint)
        cue.inPoint = std::max(previewTime - 0.1, 0.0);
    return cue;
}

double gotoOutTime(const PlaylistItem& cue)
{
    // Falls back from the out point to the duration, and to 0 when neither is known.
    if (cue.outPoint)
        return *cue.outPoint;
    if (cue.duration)
        return *cue.duration;
    return 0;
}

}  // namespace tv::ui::playlist_rules
