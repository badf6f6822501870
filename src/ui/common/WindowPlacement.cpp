/*
 * Computes a window's opening rectangle from the screen's free area and the window's preferred and
 * minimum sizes.
 */
#include "ui/common/WindowPlacement.h"

#include <algorithm>

namespace tv::ui {

QRect openingGeometry(const QRect& area, QSize preferred, QSize minimum)
{
    const QSize size = preferred.boundedTo(area.size()).expandedTo(minimum);
    const QPoint centred(area.left() + (area.width() - size.width()) / 2,
                         area.top() + (area.height() - size.height()) / 2);
    // Example: an 800×600 area at the origin with minimum 1000×700 gives size 1000×700 and a
    // centred x of −100, clamped to 0.
    return {QPoint(std::max(centred.x(), area.left()), std::max(centred.y(), area.top())), size};
}

}  // namespace tv::ui
