/*
 * Converts a canvas output's settings to and from a JSON object and resolves its keystone corners.
 * fromJson reads six keys with required reads and the rest with optional ones through one reader,
 * then checks that reader once, so a display is returned only when every read went well. toJson
 * writes the same keys in the same order from the same fields and leaves the writer to report any
 * failure. The key constants below serve both directions, so each field is written under the key
 * it is read from.
 */
#include "model/CanvasDisplayConfig.h"

#include "model/JsonCoding.h"

namespace tv::model {

namespace {

// The JSON keys, one per field, shared by fromJson and toJson. They are the stored names: renaming
// one makes existing documents no longer match it, so an optional field reads as absent and a
// required one fails its read.
constexpr QLatin1StringView kCanvasDisplayConfigId("id");
constexpr QLatin1StringView kCanvasDisplayConfigName("name");
constexpr QLatin1StringView kHardwareModel("hardwareModel");
constexpr QLatin1StringView kResolution("resolution");
constexpr QLatin1StringView kColorSpace("colorSpace");
constexpr QLatin1StringView kRoleLabel("roleLabel");
constexpr QLatin1StringView kCustomWidth("customWidth");
constexpr QLatin1StringView kCustomHeight("customHeight");
constexpr QLatin1StringView kBoundPhysicalDisplayID("boundPhysicalDisplayID");
constexpr QLatin1StringView kIsVirtualDisplay("isVirtualDisplay");
constexpr QLatin1StringView kOrientationDegrees("orientationDegrees");
constexpr QLatin1StringView kSliceOriginX("sliceOriginX");
constexpr QLatin1StringView kSliceOriginY("sliceOriginY");
constexpr QLatin1StringView kSliceWidth("sliceWidth");
constexpr QLatin1StringView kSliceHeight("sliceHeight");
constexpr QLatin1StringView kBlendOverlapLeft("blendOverlapLeft");
constexpr QLatin1StringView kBlendOverlapRight("blendOverlapRight");
constexpr QLatin1StringView kBlendOverlapTop("blendOverlapTop");
constexpr QLatin1StringView kBlendOverlapBottom("blendOverlapBottom");
constexpr QLatin1StringView kScreenFitMode("screenFitMode");
constexpr QLatin1StringView kScreenFitCustomScaleX("screenFitCustomScaleX");
constexpr QLatin1StringView kScreenFitCustomScaleY("screenFitCustomScaleY");
constexpr QLatin1StringView kIsForceOverrideEnabled("isForceOverrideEnabled");
constexpr QLatin1StringView kForcedResolution("forcedResolution");
constexpr QLatin1StringView kForcedFrameRate("forcedFrameRate");
constexpr QLatin1StringView kForcedColorSpace("forcedColorSpace");
constexpr QLatin1StringView kForcedFormatPreset("forcedFormatPreset");
constexpr QLatin1StringView kKeystoneTLX("keystoneTLX");
constexpr QLatin1StringView kKeystoneTLY("keystoneTLY");
constexpr QLatin1StringView kKeystoneTRX("keystoneTRX");
constexpr QLatin1StringView kKeystoneTRY("keystoneTRY");
constexpr QLatin1StringView kKeystoneBLX("keystoneBLX");
constexpr QLatin1StringView kKeystoneBLY("keystoneBLY");
constexpr QLatin1StringView kKeystoneBRX("keystoneBRX");
constexpr QLatin1StringView kKeystoneBRY("keystoneBRY");
constexpr QLatin1StringView kWarpMesh("warpMesh");
constexpr QLatin1StringView kSignalType("signalType");

}  // namespace

QPointF CanvasDisplayConfig::keystoneCorner(KeystoneCorner corner) const
{
    // Each coordinate falls back on its own: a document that gives only keystoneTRX = 0.9 yields a
    // top-right corner of (0.9, 0.0), and the other three corners stay at the unit square.
    switch (corner) {
    case KeystoneCorner::topLeft: return {keystoneTLX.value_or(0.0), keystoneTLY.value_or(0.0)};
    case KeystoneCorner::topRight: return {keystoneTRX.value_or(1.0), keystoneTRY.value_or(0.0)};
    case KeystoneCorner::bottomLeft: return {keystoneBLX.value_or(0.0), keystoneBLY.value_or(1.0)};
    case KeystoneCorner::bottomRight: return {keystoneBRX.value_or(1.0), keystoneBRY.value_or(1.0)};
    }
    // Reached only for a value outside the four enumerators; it yields the point (0, 0).
    return {};
}

Result<CanvasDisplayConfig> CanvasDisplayConfig::fromJson(const QJsonValue& value)
{
    // Anything but an object fails here, before any key is read.
    auto object = json::expectObject(value);
    if (!object)
        return object.failure();
    // The reads go on past a bad key, and the reader is checked only once, after the last one; a
    // partly filled display is then dropped rather than returned.
    json::ObjectReader reader(*object);
    CanvasDisplayConfig display;
    // The id and the five texts after it use required reads; every field from customWidth on uses
    // an optional read.
    display.id = reader.required<QUuid>(kCanvasDisplayConfigId);
    display.name = reader.required<QString>(kCanvasDisplayConfigName);
    display.hardwareModel = reader.required<QString>(kHardwareModel);
    display.resolution = reader.required<QString>(kResolution);
    display.colorSpace = reader.required<QString>(kColorSpace);
    display.roleLabel = reader.required<QString>(kRoleLabel);
    display.customWidth = reader.optional<qint64>(kCustomWidth);
    display.customHeight = reader.optional<qint64>(kCustomHeight);
    // The bound screen's id is read as an unsigned 32-bit number.
    display.boundPhysicalDisplayID = reader.optional<quint32>(kBoundPhysicalDisplayID);
    display.isVirtualDisplay = reader.optional<bool>(kIsVirtualDisplay);
    display.orientationDegrees = reader.optional<double>(kOrientationDegrees);
    display.sliceOriginX = reader.optional<double>(kSliceOriginX);
    display.sliceOriginY = reader.optional<double>(kSliceOriginY);
    display.sliceWidth = reader.optional<double>(kSliceWidth);
    display.sliceHeight = reader.optional<double>(kSliceHeight);
    display.blendOverlapLeft = reader.optional<qint64>(kBlendOverlapLeft);
    display.blendOverlapRight = reader.optional<qint64>(kBlendOverlapRight);
    display.blendOverlapTop = reader.optional<qint64>(kBlendOverlapTop);
    display.blendOverlapBottom = reader.optional<qint64>(kBlendOverlapBottom);
    display.screenFitMode = reader.optional<QString>(kScreenFitMode);
    display.screenFitCustomScaleX = reader.optional<double>(kScreenFitCustomScaleX);
    display.screenFitCustomScaleY = reader.optional<double>(kScreenFitCustomScaleY);
    display.isForceOverrideEnabled = reader.optional<bool>(kIsForceOverrideEnabled);
    display.forcedResolution = reader.optional<QString>(kForcedResolution);
    display.forcedFrameRate = reader.optional<double>(kForcedFrameRate);
    display.forcedColorSpace = reader.optional<QString>(kForcedColorSpace);
    display.forcedFormatPreset = reader.optional<QString>(kForcedFormatPreset);
    display.keystoneTLX = reader.optional<double>(kKeystoneTLX);
    display.keystoneTLY = reader.optional<double>(kKeystoneTLY);
    display.keystoneTRX = reader.optional<double>(kKeystoneTRX);
    display.keystoneTRY = reader.optional<double>(kKeystoneTRY);
    display.keystoneBLX = reader.optional<double>(kKeystoneBLX);
    display.keystoneBLY = reader.optional<double>(kKeystoneBLY);
    display.keystoneBRX = reader.optional<double>(kKeystoneBRX);
    display.keystoneBRY = reader.optional<double>(kKeystoneBRY);
    // The warp mesh is decoded as a nested value of its own type rather than as a plain number or
    // text.
    display.warpMesh = reader.optional<ProjectionWarpMesh>(kWarpMesh);
    display.signalType = reader.optional<QString>(kSignalType);
    // A failed read of any key, required or optional, fails the whole config with the reader's
    // failure.
    if (!reader.ok())
        return reader.failure();
    return display;
}

// Each key is written from the field that fromJson reads it into: the six required fields with
// put, all others with putOptional.
Result<QJsonValue> CanvasDisplayConfig::toJson() const
{
    json::ObjectWriter writer;
    writer.put(kCanvasDisplayConfigId, id);
    writer.put(kCanvasDisplayConfigName, name);
    writer.put(kHardwareModel, hardwareModel);
    writer.put(kResolution, resolution);
    writer.put(kColorSpace, colorSpace);
    writer.put(kRoleLabel, roleLabel);
    writer.putOptional(kCustomWidth, customWidth);
    writer.putOptional(kCustomHeight, customHeight);
    writer.putOptional(kBoundPhysicalDisplayID, boundPhysicalDisplayID);
    writer.putOptional(kIsVirtualDisplay, isVirtualDisplay);
    writer.putOptional(kOrientationDegrees, orientationDegrees);
    writer.putOptional(kSliceOriginX, sliceOriginX);
    writer.putOptional(kSliceOriginY, sliceOriginY);
    writer.putOptional(kSliceWidth, sliceWidth);
    writer.putOptional(kSliceHeight, sliceHeight);
    writer.putOptional(kBlendOverlapLeft, blendOverlapLeft);
    writer.putOptional(kBlendOverlapRight, blendOverlapRight);
    writer.putOptional(kBlendOverlapTop, blendOverlapTop);
    writer.putOptional(kBlendOverlapBottom, blendOverlapBottom);
    writer.putOptional(kScreenFitMode, screenFitMode);
    writer.putOptional(kScreenFitCustomScaleX, screenFitCustomScaleX);
    writer.putOptional(kScreenFitCustomScaleY, screenFitCustomScaleY);
    writer.putOptional(kIsForceOverrideEnabled, isForceOverrideEnabled);
    writer.putOptional(kForcedResolution, forcedResolution);
    writer.putOptional(kForcedFrameRate, forcedFrameRate);
    writer.putOptional(kForcedColorSpace, forcedColorSpace);
    writer.putOptional(kForcedFormatPreset, forcedFormatPreset);
    writer.putOptional(kKeystoneTLX, keystoneTLX);
    writer.putOptional(kKeystoneTLY, keystoneTLY);
    writer.putOptional(kKeystoneTRX, keystoneTRX);
    writer.putOptional(kKeystoneTRY, keystoneTRY);
    writer.putOptional(kKeystoneBLX, keystoneBLX);
    writer.putOptional(kKeystoneBLY, keystoneBLY);
    writer.putOptional(kKeystoneBRX, keystoneBRX);
    writer.putOptional(kKeystoneBRY, keystoneBRY);
    writer.putOptional(kWarpMesh, warpMesh);
    writer.putOptional(kSignalType, signalType);
    // Any failure the writer holds comes back from finish instead of a value.
    return writer.finish();
}

}  // namespace tv::model
