#pragma once
// The outputs of the canvas as the routing manager holds them, in output
// index order. Main thread only.

#include "model/CanvasDisplayConfig.h"

#include <vector>

namespace tv::playout {

class CanvasRouting {
public:
    virtual ~CanvasRouting() = default;

    [[nodiscard]] virtual std::vector<model::CanvasDisplayConfig> canvasDisplays() = 0;
};

}  // namespace tv::playout
