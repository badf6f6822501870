#include "output/KeystoneBlendStash.h"

namespace tv::output {

KeystoneQuad keystoneQuad(const model::CanvasDisplayConfig& display)
{
    return KeystoneQuad{display.keystoneCorner(KeystoneCorner::topLeft),
                        display.keystoneCorner(KeystoneCorner::topRight),
                        display.keystoneCorner(KeystoneCorner::bottomLeft),
                        display.keystoneCorner(KeystoneCorner::bottomRight)};
}

void setKeystoneCorner(model::CanvasDisplayConfig& display, KeystoneCorner corner, QPointF point)
{
    switch (corner) {
    case KeystoneCorner::topLeft:
        display.keystoneTLX = point.x();
        display.keystoneTLY = point.y();
        return;
    case KeystoneCorner::topRight:
        display.keystoneTRX = point.x();
        display.keystoneTRY = point.y();
        return;
    case KeystoneCorner::bottomLeft:
        display.keystoneBLX = point.x();
        display.keystoneBLY = point.y();
        return;
    case KeystoneCorner::bottomRight:
        display.keystoneBRX = point.x();
        display.keystoneBRY = point.y();
        return;
    }
}

void setKeystoneQuad(model::CanvasDisplayConfig& display, const KeystoneQuad& quad)
{
    setKeystoneCorner(display, KeystoneCorner::topLeft, quad.topLeft);
    setKeystoneCorner(display, KeystoneCorner::topRight, quad.topRight);
    setKeystoneCorner(display, KeystoneCorner::bottomLeft, quad.bottomLeft);
    setKeystoneCorner(display, KeystoneCorner::bottomRight, quad.bottomRight);
}

EdgeBlendOverlaps edgeBlendOverlaps(const model::CanvasDisplayConfig& display)
{
    return EdgeBlendOverlaps{display.blendOverlapLeft.value_or(0), display.blendOverlapRight.value_or(0),
                             display.blendOverlapTop.value_or(0), display.blendOverlapBottom.value_or(0)};
}

void setEdgeBlendOverlaps(model::CanvasDisplayConfig& display, const EdgeBlendOverlaps& overlaps)
{
    display.blendOverlapLeft = overlaps.left;
    display.blendOverlapRight = overlaps.right;
    display.blendOverlapTop = overlaps.top;
    display.blendOverlapBottom = overlaps.bottom;
}

void stashKeystoneCorners(QList<model::CanvasDisplayConfig>& displays, QHash<QUuid, KeystoneQuad>& stash)
{
    for (model::CanvasDisplayConfig& display : displays) {
        stash.insert(display.id, keystoneQuad(display));
        setKeystoneQuad(display, KeystoneQuad{});
    }
}

void restoreKeystoneCorners(QList<model::CanvasDisplayConfig>& displays, const QHash<QUuid, KeystoneQuad>& stash)
{
    for (model::CanvasDisplayConfig& display : displays) {
        const auto found = stash.constFind(display.id);
        if (found != stash.constEnd())
            setKeystoneQuad(display, *found);
    }
}

void stashEdgeBlendOverlaps(QList<model::CanvasDisplayConfig>& displays, QHash<QUuid, EdgeBlendOverlaps>& stash)
{
    for (model::CanvasDisplayConfig& display : displays) {
        stash.insert(display.id, edgeBlendOverlaps(display));
        setEdgeBlendOverlaps(display, EdgeBlendOverlaps{});
    }
}

void restoreEdgeBlendOverlaps(QList<model::CanvasDisplayConfig>& displays,
                              const QHash<QUuid, EdgeBlendOverlaps>& stash)
{
    for (model::CanvasDisplayConfig& display : displays) {
        const auto found = stash.constFind(display.id);
        if (found != stash.constEnd())
            setEdgeBlendOverlaps(display, *found);
    }
}

std::optional<qsizetype> keystoneOutputIndex(qint64 index, qsizetype displayCount)
{
    if (index < 0 || index >= displayCount)
        return std::nullopt;
    return static_cast<qsizetype>(index);
}

}  // namespace tv::output
