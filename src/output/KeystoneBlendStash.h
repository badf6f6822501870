#pragma once
// The per-output keystone corners and edge-blend overlaps behind the two
// master switches: switching one off stashes each output's values by its id
// and sets the outputs neutral; switching it on puts the stashed values
// back on the outputs that have an entry. Pure functions on values; any
// thread (the routing model calls them on the main thread).

#include "model/CanvasDisplayConfig.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QUuid>
#include <QtGlobal>

#include <optional>

namespace tv::output {

using KeystoneCorner = model::CanvasDisplayConfig::KeystoneCorner;

struct KeystoneQuad {
    QPointF topLeft{0.0, 0.0};
    QPointF topRight{1.0, 0.0};
    QPointF bottomLeft{0.0, 1.0};
    QPointF bottomRight{1.0, 1.0};

    friend bool operator==(const KeystoneQuad&, const KeystoneQuad&) = default;
};

struct EdgeBlendOverlaps {
    qint64 left = 0;  // pixels
    qint64 right = 0;
    qint64 top = 0;
    qint64 bottom = 0;

    friend bool operator==(const EdgeBlendOverlaps&, const EdgeBlendOverlaps&) = default;
};

// Unset coordinates read as the identity quadrilateral's.
[[nodiscard]] KeystoneQuad keystoneQuad(const model::CanvasDisplayConfig& display);
// Sets both coordinates of one corner.
void setKeystoneCorner(model::CanvasDisplayConfig& display, KeystoneCorner corner, QPointF point);
// Sets all eight coordinates.
void setKeystoneQuad(model::CanvasDisplayConfig& display, const KeystoneQuad& quad);
// Unset overlaps read as 0.
[[nodiscard]] EdgeBlendOverlaps edgeBlendOverlaps(const model::CanvasDisplayConfig& display);
// Sets all four overlaps.
void setEdgeBlendOverlaps(model::CanvasDisplayConfig& display, const EdgeBlendOverlaps& overlaps);

// Stores every output's corners under its id (overwriting) and sets the
// outputs to the identity quadrilateral.
void stashKeystoneCorners(QList<model::CanvasDisplayConfig>& displays, QHash<QUuid, KeystoneQuad>& stash);
// Puts the stored corners back on the outputs that have an entry.
void restoreKeystoneCorners(QList<model::CanvasDisplayConfig>& displays, const QHash<QUuid, KeystoneQuad>& stash);
void stashEdgeBlendOverlaps(QList<model::CanvasDisplayConfig>& displays, QHash<QUuid, EdgeBlendOverlaps>& stash);
void restoreEdgeBlendOverlaps(QList<model::CanvasDisplayConfig>& displays,
                              const QHash<QUuid, EdgeBlendOverlaps>& stash);

// Which output a keystone read or edit addresses: the output at `index`,
// or none for the global corners (an index past the outputs, and a negative
// one, which projects may store).
[[nodiscard]] std::optional<qsizetype> keystoneOutputIndex(qint64 index, qsizetype displayCount);

}  // namespace tv::output
