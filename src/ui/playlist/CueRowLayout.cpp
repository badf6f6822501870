/*
 * Computes where every part of a cue row and of a group marker row sits, from the row width alone
 * (plus the badge label for a cue). Fixed-width parts are laid out from the left, and the control
 * strip is laid out leftwards from the right edge, so the text gets whatever is left between them.
 * The two hit tests check those same rectangles in a fixed order and return the first one that
 * contains the point, so painting and clicking always agree on where each control is.
 */
#include "ui/playlist/CueRowLayout.h"

#include "ui/playlist/PlaylistRules.h"

#include <algorithm>

namespace tv::ui {

// Worked example for width 600 and label "12": the badge is 22 wide at x 20, the tile spans x 50
// to 110, and the text starts at 118. From the right, the handle ends at 584, remove is at 536,
// mute at 500, auto-follow at 464 and loop at 428. The time slot spans 334 to 414, leaving right
// at 326, so the text is 208 wide and the content area is 334 wide.
CueRowLayout::Cue CueRowLayout::cue(double width, const QString& badgeLabel)
{
    constexpr double kBody = kCueRowHeight - 1;  // above the divider
    const double mid = kBody / 2;
    Cue l;
    l.stateBar = QRectF(0, 0, kStateBarWidth, kBody);
    double x = kStateBarWidth + kInset;
    const double badgeWidth = playlist_rules::badgeWidth(badgeLabel);
    l.badge = QRectF(x, mid - 11, badgeWidth, 22);
    x += badgeWidth + kSpacing;
    l.tile = QRectF(x, mid - 20, 60, 40);
    x += 60 + kSpacing;

    // The strip from the right edge: handle, delete, mute, auto-follow, loop, time.
    double right = width - kInset;
    l.handle = QRectF(right - kHandleWidth, mid - 11, kHandleWidth, 22);
    right -= kHandleWidth + kStripSpacing;
    l.remove = QRectF(right - kButtonSize, mid - 11, kButtonSize, kButtonSize);
    right -= kButtonSize + kStripSpacing;
    l.mute = QRectF(right - kButtonSize, mid - 11, kButtonSize, kButtonSize);
    right -= kButtonSize + kStripSpacing;
    l.autoFollow = QRectF(right - kButtonSize, mid - 11, kButtonSize, kButtonSize);
    right -= kButtonSize + kStripSpacing;
    l.loop = QRectF(right - kButtonSize, mid - 11, kButtonSize, kButtonSize);
    right -= kButtonSize + kStripSpacing;
    l.timeSlot = QRectF(right - kTimeSlotWidth, mid - 8, kTimeSlotWidth, 16);
    right -= kTimeSlotWidth + kSpacing;

    // On a row too narrow for both sides, the text width is clamped to zero rather than going
    // negative.
    const double textWidth = std::max(right - x, 0.0);
    // Title 16 high, 4 apart, detail 14 high: 34, centred.
    l.text = QRectF(x, mid - 17, textWidth, 34);
    l.title = QRectF(x, mid - 17, textWidth, 16);
    l.detail = QRectF(x, mid + 3, textWidth, 14);
    // Content ends exactly at the time slot's left edge, so the time slot and the buttons are not
    // part of it. The max keeps the badge and tile inside the content area even when the strip
    // overlaps them.
    l.content = QRectF(0, 0, std::max(right + kSpacing, x), kBody);
    return l;
}

// The background leaves 2 points above and below it (42 high from y 2) and the controls are
// centred on it, at mid 23. The name takes the span between the chevron and the remove button,
// with the default spacing before remove.
CueRowLayout::Group CueRowLayout::group(double width)
{
    Group l;
    l.background = QRectF(0, 2, width, kGroupRowHeight - 1 - 4);
    const double mid = l.background.center().y();
    double x = kInset;
    l.chevron = QRectF(x, mid - 15, 30, 30);
    x += 30 + kSpacing;
    double right = width - kInset;
    l.handle = QRectF(right - kHandleWidth, mid - 11, kHandleWidth, 22);
    right -= kHandleWidth + kStripSpacing;
    l.remove = QRectF(right - kButtonSize, mid - 11, kButtonSize, kButtonSize);
    right -= kButtonSize + kSpacing;
    l.name = QRectF(x, mid - 11, std::max(right - x, 0.0), 22);
    return l;
}

// Strip buttons are tested before content, so on a narrow row where they overlap the content they
// win. Badge, tile and text all count as content, while the time slot and the gaps in the strip
// give none.
CueRowLayout::Hit CueRowLayout::hitCue(const Cue& l, QPointF at)
{
    if (l.loop.contains(at))
        return Hit::loop;
    if (l.autoFollow.contains(at))
        return Hit::autoFollow;
    if (l.mute.contains(at))
        return Hit::mute;
    if (l.remove.contains(at))
        return Hit::remove;
    if (l.handle.contains(at))
        return Hit::handle;
    if (l.content.contains(at))
        return Hit::content;
    return Hit::none;
}

// The name has no hit area of its own: a click on it falls through to the background and counts as
// content.
CueRowLayout::Hit CueRowLayout::hitGroup(const Group& l, QPointF at)
{
    if (l.chevron.contains(at))
        return Hit::chevron;
    if (l.remove.contains(at))
        return Hit::remove;
    if (l.handle.contains(at))
        return Hit::handle;
    if (l.background.contains(at))
        return Hit::content;
    return Hit::none;
}

}  // namespace tv::ui
