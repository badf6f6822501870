#pragma once
// Where a window opens on a screen: its preferred size, no larger than the
// screen's free area down to the window's minimum, centred on that area and
// from its top-left corner on, so that a window larger than a small screen
// keeps its top and left edges (its title and menus) on it. Pure.

#include <QRect>
#include <QSize>

namespace tv::ui {

[[nodiscard]] QRect openingGeometry(const QRect& area, QSize preferred, QSize minimum);

}  // namespace tv::ui
