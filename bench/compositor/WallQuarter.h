#pragma once
// One output of a 2 x 2 wall of the canvas, as the region benchmarks cut
// it: quarter `index` (0 top left, 1 top right, 2 bottom left, 3 bottom
// right) at `resolution`, with a keystone and edge blends of
// `blendOverlap` pixels on the edges it shares with its neighbours.

#include "model/CanvasDisplayConfig.h"

#include <QString>
#include <QUuid>

namespace tv::bench {

inline model::CanvasDisplayConfig wallQuarter(int index, const QString& resolution, qint64 blendOverlap)
{
    const bool right = index % 2 == 1;
    const bool bottom = index >= 2;
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.resolution = resolution;
    display.sliceOriginX = right ? 0.5 : 0.0;
    display.sliceOriginY = bottom ? 0.5 : 0.0;
    display.sliceWidth = 0.5;
    display.sliceHeight = 0.5;
    (right ? display.blendOverlapLeft : display.blendOverlapRight) = blendOverlap;
    (bottom ? display.blendOverlapTop : display.blendOverlapBottom) = blendOverlap;
    display.keystoneTLX = 0.04;
    display.keystoneTLY = 0.02;
    display.keystoneTRX = 0.97;
    display.keystoneBRY = 0.95;
    return display;
}

}  // namespace tv::bench
