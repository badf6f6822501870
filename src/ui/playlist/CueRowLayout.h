#pragma once
// Where everything of a cue row or a group marker row stands, in the row's
// own coordinates, from its width and its number badge's label alone: the
// delegate paints into these rectangles and the list hit-tests clicks and
// tooltips against the same ones. Pure.

#include <QRectF>
#include <QString>

namespace tv::ui {

class CueRowLayout {
public:
    // A cue row: 8 + the 40-pt kind tile + 8, then the 1-pt divider.
    static constexpr int kCueRowHeight = 57;
    // A group row: 2 + 6 + the 30-pt chevron + 6 + 2, then the divider.
    static constexpr int kGroupRowHeight = 47;
    static constexpr double kInset = 16;         // the standard left and right inset
    static constexpr double kSpacing = 8;        // the default spacing
    static constexpr double kStripSpacing = 14;  // between the strip's controls
    static constexpr double kButtonSize = 22;
    static constexpr double kTimeSlotWidth = 80;
    static constexpr double kHandleWidth = 12;
    static constexpr double kStateBarWidth = 4;
    static constexpr double kProgressWidth = 180;

    enum class Hit { none, content, loop, autoFollow, mute, remove, handle, chevron };

    struct Cue {
        QRectF stateBar, badge, tile, text, title, detail, timeSlot, loop, autoFollow, mute, remove, handle;
        QRectF content;  // what a click selects: everything left of the control strip
    };
    struct Group {
        QRectF background, chevron, name, remove, handle;
    };

    [[nodiscard]] static Cue cue(double width, const QString& badgeLabel);
    [[nodiscard]] static Group group(double width);
    [[nodiscard]] static Hit hitCue(const Cue& layout, QPointF at);
    [[nodiscard]] static Hit hitGroup(const Group& layout, QPointF at);
};

}  // namespace tv::ui
