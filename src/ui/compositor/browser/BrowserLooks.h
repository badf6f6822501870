#pragma once
// The colours the media browser's tabs draw with, read from the editing
// model's theme at each restyle, and the style sheets of their pieces.
// Main thread only.

#include <QColor>
#include <QString>

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

struct BrowserLooks {
    QColor surface;
    QColor panel;
    QColor secondary;
    QColor primary;
    QColor divider;

    [[nodiscard]] static BrowserLooks of(const compositor::StageCompositorViewModel& model);
};

[[nodiscard]] QString cssColor(const QColor& color);

// A tab button or category chip: selected ones in cyan on cyan, the others
// in the secondary colour on white at 4 %.
struct ChipLook {
    QColor text;
    QColor fill;
    QColor outline;  // transparent: none
    friend bool operator==(const ChipLook&, const ChipLook&) = default;
};
[[nodiscard]] ChipLook tabLook(bool selected, const QColor& secondary);
[[nodiscard]] ChipLook chipLook(bool selected, const QColor& secondary);
[[nodiscard]] QString chipStyle(const ChipLook& look, int radius);

// The pane's width bounds in points.
inline constexpr int kMediaBrowserMinWidth = 240;
inline constexpr int kMediaBrowserMaxWidth = 320;

}  // namespace tv::ui
