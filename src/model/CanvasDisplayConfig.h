#pragma once
// CanvasDisplayConfig: one output of the canvas: its slice of the master
// canvas, the screen it goes to, its format, edge blending, screen fit,
// keystone corners, optional warp mesh and signal type. The first six fields
// are required in JSON; every other field is optional, reads a missing key or
// null as absent and is left out when absent. What an absent value means is
// up to the readers (the routing manager, the stage-region renderer); the
// readings shared by several of them are given here. Plain value, any thread.

#include "model/OutputSignalType.h"
#include "model/ProjectionWarpMesh.h"
#include "model/Result.h"

#include <QJsonValue>
#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>

namespace tv::model {

struct CanvasDisplayConfig {
    enum class KeystoneCorner {
        topLeft,
        topRight,
        bottomLeft,
        bottomRight,
    };

    QUuid id;
    QString name;           // new outputs: "Output " and their number
    QString hardwareModel;  // the physical screen's name; empty when none
    QString resolution;     // width and height joined by " x "
    QString colorSpace;     // for example "Display P3" or "Display P3 (10-bit)"
    QString roleLabel;      // new outputs: "OUT " and their number
    std::optional<qint64> customWidth;   // pixels
    std::optional<qint64> customHeight;  // pixels
    std::optional<quint32> boundPhysicalDisplayID;
    std::optional<bool> isVirtualDisplay;
    std::optional<double> orientationDegrees;
    // The slice, in fractions of the canvas.
    std::optional<double> sliceOriginX;
    std::optional<double> sliceOriginY;
    std::optional<double> sliceWidth;
    std::optional<double> sliceHeight;
    // Edge-blend overlaps in pixels.
    std::optional<qint64> blendOverlapLeft;
    std::optional<qint64> blendOverlapRight;
    std::optional<qint64> blendOverlapTop;
    std::optional<qint64> blendOverlapBottom;
    std::optional<QString> screenFitMode;  // a VideoWallGravity raw text; other texts read as "stretch"
    std::optional<double> screenFitCustomScaleX;
    std::optional<double> screenFitCustomScaleY;
    std::optional<bool> isForceOverrideEnabled;
    std::optional<QString> forcedResolution;  // width and height joined by " x "
    std::optional<double> forcedFrameRate;    // frames per second
    std::optional<QString> forcedColorSpace;
    std::optional<QString> forcedFormatPreset;
    // Keystone corners in fractions of the output frame.
    std::optional<double> keystoneTLX;
    std::optional<double> keystoneTLY;
    std::optional<double> keystoneTRX;
    std::optional<double> keystoneTRY;
    std::optional<double> keystoneBLX;
    std::optional<double> keystoneBLY;
    std::optional<double> keystoneBRX;
    std::optional<double> keystoneBRY;
    std::optional<ProjectionWarpMesh> warpMesh;
    std::optional<QString> signalType;  // an OutputSignalType text

    // Field by field; absent differs from every present value.
    friend bool operator==(const CanvasDisplayConfig&, const CanvasDisplayConfig&) = default;

    // What the output carries: an absent or unknown text is `color`.
    [[nodiscard]] OutputSignalType effectiveSignalType() const { return signalTypeOrColor(signalType); }
    // A keystone corner; an absent coordinate is that of the matching corner
    // of the unit square (top-left 0,0; top-right 1,0; bottom-left 0,1;
    // bottom-right 1,1).
    [[nodiscard]] QPointF keystoneCorner(KeystoneCorner corner) const;

    [[nodiscard]] static Result<CanvasDisplayConfig> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
