#pragma once
// OutputRoutingConfig: the canvas-wide routing settings of a show
// (`outputRoutingSettings` of a project document): distribution mode, canvas
// size and grid, edge blending, keystone and warp switches, and which output
// feeds the Syphon server, the SDI card and the NDI sender. Every field is
// optional: a missing key or null reads as absent and encoding leaves absent
// fields out. Mode, preset, gravity and warp names are kept as texts; names
// that are unknown decode and are ignored when the block is applied. Plain
// value, any thread.

#include "model/Result.h"

#include <QJsonValue>
#include <QString>

#include <optional>

namespace tv::model {

struct OutputRoutingConfig {
    // Indices into the display list; absent while nothing is bound.
    std::optional<qint64> syphonBoundOutputIndex;
    std::optional<qint64> deckLinkBoundOutputIndex;
    std::optional<qint64> ndiBoundOutputIndex;
    std::optional<qint64> selectedScreenIndex;
    std::optional<QString> canvasDistributionMode;  // CanvasDistributionMode raw text
    std::optional<QString> canvasResolutionPreset;  // CanvasResolutionPreset raw text
    std::optional<qint64> customCanvasWidth;        // pixels, for the "Custom" preset
    std::optional<qint64> customCanvasHeight;
    std::optional<qint64> canvasGridColumns;  // applied clamped to 1 ... 16
    std::optional<qint64> canvasGridRows;
    std::optional<bool> enableEdgeBlending;
    std::optional<bool> isKeystoneEnabled;
    std::optional<QString> warpMode;  // WarpMode raw text
    std::optional<bool> showColorMatte;
    std::optional<QString> videoWallGravity;  // VideoWallGravity raw text
    std::optional<double> videoWallCustomScaleX;
    std::optional<double> videoWallCustomScaleY;
    // Blend widths in pixels.
    std::optional<qint64> edgeBlendLeftWidth;
    std::optional<qint64> edgeBlendRightWidth;
    std::optional<qint64> edgeBlendTopWidth;
    std::optional<qint64> edgeBlendBottomWidth;
    std::optional<double> edgeBlendPower;  // gamma of the blend curve

    // Field by field; absent differs from every present value.
    friend bool operator==(const OutputRoutingConfig&, const OutputRoutingConfig&) = default;

    [[nodiscard]] static Result<OutputRoutingConfig> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;
};

}  // namespace tv::model
