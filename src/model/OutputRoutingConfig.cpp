/*
 * Encodes and decodes the routing settings block of a project document. Each of the 22 keys is
 * read with reader.optional and written with putOptional under the same key constant, so a field
 * absent on reading stays absent on writing. No value is converted or range-checked here: mode
 * names stay texts and numbers stay as stored, leaving interpretation to whatever applies the
 * block.
 */
#include "model/OutputRoutingConfig.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

// These key texts are stored in project documents; renaming one makes existing documents read that
// field as absent rather than fail.
constexpr QLatin1StringView kSyphonBoundOutputIndex("syphonBoundOutputIndex");
constexpr QLatin1StringView kDeckLinkBoundOutputIndex("deckLinkBoundOutputIndex");
constexpr QLatin1StringView kNdiBoundOutputIndex("ndiBoundOutputIndex");
constexpr QLatin1StringView kSelectedScreenIndex("selectedScreenIndex");
constexpr QLatin1StringView kCanvasDistributionMode("canvasDistributionMode");
constexpr QLatin1StringView kCanvasResolutionPreset("canvasResolutionPreset");
constexpr QLatin1StringView kCustomCanvasWidth("customCanvasWidth");
constexpr QLatin1StringView kCustomCanvasHeight("customCanvasHeight");
constexpr QLatin1StringView kCanvasGridColumns("canvasGridColumns");
constexpr QLatin1StringView kCanvasGridRows("canvasGridRows");
constexpr QLatin1StringView kEnableEdgeBlending("enableEdgeBlending");
constexpr QLatin1StringView kIsKeystoneEnabled("isKeystoneEnabled");
constexpr QLatin1StringView kWarpMode("warpMode");
constexpr QLatin1StringView kShowColorMatte("showColorMatte");
constexpr QLatin1StringView kVideoWallGravity("videoWallGravity");
constexpr QLatin1StringView kVideoWallCustomScaleX("videoWallCustomScaleX");
constexpr QLatin1StringView kVideoWallCustomScaleY("videoWallCustomScaleY");
constexpr QLatin1StringView kEdgeBlendLeftWidth("edgeBlendLeftWidth");
constexpr QLatin1StringView kEdgeBlendRightWidth("edgeBlendRightWidth");
constexpr QLatin1StringView kEdgeBlendTopWidth("edgeBlendTopWidth");
constexpr QLatin1StringView kEdgeBlendBottomWidth("edgeBlendBottomWidth");
constexpr QLatin1StringView kEdgeBlendPower("edgeBlendPower");

}  // namespace

// Only a non-object value or a failure held by the reader fails; an empty object decodes to a
// config with every field absent.
Result<OutputRoutingConfig> OutputRoutingConfig::fromJson(const QJsonValue& value)
{
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    json::ObjectReader reader(*object);
    OutputRoutingConfig config;
    // Display indices are kept as read, with no check against the current display list.
    config.syphonBoundOutputIndex = reader.optional<qint64>(kSyphonBoundOutputIndex);
    config.deckLinkBoundOutputIndex = reader.optional<qint64>(kDeckLinkBoundOutputIndex);
    config.ndiBoundOutputIndex = reader.optional<qint64>(kNdiBoundOutputIndex);
    config.selectedScreenIndex = reader.optional<qint64>(kSelectedScreenIndex);
    // Kept as text with no conversion, so a mode name of any text passes through unchanged to
    // toJson.
    config.canvasDistributionMode = reader.optional<QString>(kCanvasDistributionMode);
    config.canvasResolutionPreset = reader.optional<QString>(kCanvasResolutionPreset);
    config.customCanvasWidth = reader.optional<qint64>(kCustomCanvasWidth);
    config.customCanvasHeight = reader.optional<qint64>(kCustomCanvasHeight);
    // Grid size is kept as read: a stored 40 decodes as 40 and encodes again as 40.
    config.canvasGridColumns = reader.optional<qint64>(kCanvasGridColumns);
    config.canvasGridRows = reader.optional<qint64>(kCanvasGridRows);
    // The switches use three states: absent, true and false are all distinct here.
    config.enableEdgeBlending = reader.optional<bool>(kEnableEdgeBlending);
    config.isKeystoneEnabled = reader.optional<bool>(kIsKeystoneEnabled);
    config.warpMode = reader.optional<QString>(kWarpMode);
    config.showColorMatte = reader.optional<bool>(kShowColorMatte);
    config.videoWallGravity = reader.optional<QString>(kVideoWallGravity);
    // Scale factors are read as doubles with no limit.
    config.videoWallCustomScaleX = reader.optional<double>(kVideoWallCustomScaleX);
    config.videoWallCustomScaleY = reader.optional<double>(kVideoWallCustomScaleY);
    // The four blend widths are kept as stored, whatever their value.
    config.edgeBlendLeftWidth = reader.optional<qint64>(kEdgeBlendLeftWidth);
    config.edgeBlendRightWidth = reader.optional<qint64>(kEdgeBlendRightWidth);
    config.edgeBlendTopWidth = reader.optional<qint64>(kEdgeBlendTopWidth);
    config.edgeBlendBottomWidth = reader.optional<qint64>(kEdgeBlendBottomWidth);
    config.edgeBlendPower = reader.optional<double>(kEdgeBlendPower);
    // Checked once after all 22 reads; any failure the reader holds replaces the whole config.
    if (!reader.ok())
        return reader.failure();
    return config;
}

// Writes only present fields, so a config with every field absent encodes as an empty object and
// decodes back to the same config.
Result<QJsonValue> OutputRoutingConfig::toJson() const
{
    json::ObjectWriter writer;
    // Same key constants and order as fromJson, so each field round-trips under its own key.
    writer.putOptional(kSyphonBoundOutputIndex, syphonBoundOutputIndex);
    writer.putOptional(kDeckLinkBoundOutputIndex, deckLinkBoundOutputIndex);
    writer.putOptional(kNdiBoundOutputIndex, ndiBoundOutputIndex);
    writer.putOptional(kSelectedScreenIndex, selectedScreenIndex);
    writer.putOptional(kCanvasDistributionMode, canvasDistributionMode);
    writer.putOptional(kCanvasResolutionPreset, canvasResolutionPreset);
    writer.putOptional(kCustomCanvasWidth, customCanvasWidth);
    writer.putOptional(kCustomCanvasHeight, customCanvasHeight);
    writer.putOptional(kCanvasGridColumns, canvasGridColumns);
    writer.putOptional(kCanvasGridRows, canvasGridRows);
    writer.putOptional(kEnableEdgeBlending, enableEdgeBlending);
    writer.putOptional(kIsKeystoneEnabled, isKeystoneEnabled);
    writer.putOptional(kWarpMode, warpMode);
    writer.putOptional(kShowColorMatte, showColorMatte);
    writer.putOptional(kVideoWallGravity, videoWallGravity);
    writer.putOptional(kVideoWallCustomScaleX, videoWallCustomScaleX);
    writer.putOptional(kVideoWallCustomScaleY, videoWallCustomScaleY);
    writer.putOptional(kEdgeBlendLeftWidth, edgeBlendLeftWidth);
    writer.putOptional(kEdgeBlendRightWidth, edgeBlendRightWidth);
    writer.putOptional(kEdgeBlendTopWidth, edgeBlendTopWidth);
    writer.putOptional(kEdgeBlendBottomWidth, edgeBlendBottomWidth);
    writer.putOptional(kEdgeBlendPower, edgeBlendPower);
    return writer.finish();
}

}  // namespace tv::model
