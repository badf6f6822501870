#include "playout/OutputRoutingCanvasAdapter.h"

#include "output/OutputRoutingManager.h"

namespace tv::playout {

std::vector<model::CanvasDisplayConfig> OutputRoutingCanvasAdapter::canvasDisplays()
{
    const QList<model::CanvasDisplayConfig>& displays = routing_.canvasDisplays();
    return {displays.begin(), displays.end()};
}

}  // namespace tv::playout
