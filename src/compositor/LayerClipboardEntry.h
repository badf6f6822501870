#pragma once
// One copied layer of the stage compositor's clipboard, with the track it
// was copied from (a paste goes back there when it can). Plain value; any
// thread.

#include "model/Layer.h"

#include <QUuid>

namespace tv::compositor {

struct LayerClipboardEntry {
    QUuid sourceTrackID;
    model::Layer layer;

    friend bool operator==(const LayerClipboardEntry&, const LayerClipboardEntry&) = default;
};

}  // namespace tv::compositor
