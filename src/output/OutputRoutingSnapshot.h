#pragma once
// OutputRoutingSnapshot: what the frame threads read of the routing: the
// outputs and which of them feed Syphon, SDI and NDI. An immutable copy,
// shared as std::shared_ptr<const OutputRoutingSnapshot>; nothing in it
// refers back to the routing model. Any thread.

#include "model/CanvasDisplayConfig.h"

#include <QList>
#include <QtGlobal>

#include <optional>

namespace tv::output {

struct OutputRoutingSnapshot {
    QList<model::CanvasDisplayConfig> canvasDisplays;
    std::optional<qint64> syphonBoundOutputIndex;
    std::optional<qint64> deckLinkBoundOutputIndex;
    std::optional<qint64> ndiBoundOutputIndex;

    // The output at a bound index, when the index names one.
    [[nodiscard]] const model::CanvasDisplayConfig* boundOutput(std::optional<qint64> index) const
    {
        if (!index || *index < 0 || *index >= canvasDisplays.size())
            return nullptr;
        return &canvasDisplays[static_cast<qsizetype>(*index)];
    }

    friend bool operator==(const OutputRoutingSnapshot&, const OutputRoutingSnapshot&) = default;
};

}  // namespace tv::output
