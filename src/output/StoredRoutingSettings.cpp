/*
 * Rebuilds the routing settings from the user defaults key by key, and encodes the canvas display
 * list for storing. Each reader asks the store for one kind of value and falls back to the field's
 * default when that kind is absent. Only the four keystone corners produce messages, and they are
 * gathered into the reading in TL, TR, BL, BR order. The display list is encoded as one JSON
 * array, and a single failing display fails the whole encoding.
 */
#include "output/StoredRoutingSettings.h"

#include "model/CanvasDisplayConfig.h"
#include "output/CanvasGeometry.h"
#include "output/StoredPointCoding.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tv::output {

namespace {

// Reals stored as integers read as their value; other kinds as the default.
double realOr(const platform::UserDefaults& defaults, const QString& key, double fallback)
{
    // A double is tried first, and an integer only when no double is stored, so a stored 5 reads
    // as 5.0.
    if (const std::optional<double> value = defaults.doubleValue(key))
        return *value;
    if (const std::optional<qint64> value = defaults.integerValue(key))
        return static_cast<double>(*value);
    return fallback;
}

QPointF pointOr(const platform::UserDefaults& defaults, const QString& key, QPointF fallback, QStringList& messages)
{
    // The raw data, or none when the key is absent, goes to readStoredPoint, which decides both
    // the point and any decoding or migration messages. Those messages are appended to the shared
    // list, so they keep the order of the calls.
    StoredPointReading reading = readStoredPoint(key, defaults.dataValue(key), fallback);
    messages += reading.messages;
    return reading.point;
}

}  // namespace

StoredRoutingReading readStoredRoutingSettings(const platform::UserDefaults& defaults)
{
    namespace k = routingKeys;
    StoredRoutingReading reading;
    StoredRoutingSettings& s = reading.settings;
    // The bound output indices stay unset when no integer is stored, while every other field
    // always ends up with a value.
    s.syphonBoundOutputIndex = defaults.integerValue(k::syphonBoundOutputIndex);
    s.deckLinkBoundOutputIndex = defaults.integerValue(k::deckLinkBoundOutputIndex);
    s.ndiBoundOutputIndex = defaults.integerValue(k::ndiBoundOutputIndex);
    s.isKeystoneEnabled = defaults.boolValue(k::isKeystoneEnabled).value_or(false);
    // Width and height fall back to the struct's own 1920 by 1080 rather than to a literal here.
    s.customCanvasWidth = defaults.integerValue(k::customCanvasWidth).value_or(s.customCanvasWidth);
    s.customCanvasHeight = defaults.integerValue(k::customCanvasHeight).value_or(s.customCanvasHeight);
    // Both a stored value and the default of 1 pass through clampGridSide, so whatever is stored
    // comes out clamped.
    s.canvasGridColumns = clampGridSide(defaults.integerValue(k::canvasGridColumns).value_or(1));
    s.canvasGridRows = clampGridSide(defaults.integerValue(k::canvasGridRows).value_or(1));
    s.enableEdgeBlending = defaults.boolValue(k::enableEdgeBlending).value_or(false);
    s.edgeBlendLeftWidth = defaults.integerValue(k::edgeBlendLeftWidth).value_or(0);
    s.edgeBlendRightWidth = defaults.integerValue(k::edgeBlendRightWidth).value_or(0);
    s.edgeBlendTopWidth = defaults.integerValue(k::edgeBlendTopWidth).value_or(0);
    s.edgeBlendBottomWidth = defaults.integerValue(k::edgeBlendBottomWidth).value_or(0);
    s.edgeBlendPower = realOr(defaults, k::edgeBlendPower, 1.0);
    // Only the exact text of bezier selects it, and a missing key or any other text gives
    // perspective. The distribution mode below works the same way with videoWall.
    s.warpMode = defaults.stringValue(k::warpMode) == model::toString(model::WarpMode::bezier)
                     ? model::WarpMode::bezier
                     : model::WarpMode::perspective;
    s.canvasDistributionMode =
        defaults.stringValue(k::canvasDistributionMode) == model::toString(model::CanvasDistributionMode::videoWall)
            ? model::CanvasDistributionMode::videoWall
            : model::CanvasDistributionMode::independentMatrix;
    // Each corner passes its struct default as the fallback, so keystoneTR falls back to (1, 0).
    // The order of these four calls sets the order of the messages.
    s.keystoneTL = pointOr(defaults, k::keystoneTL, s.keystoneTL, reading.messages);
    s.keystoneTR = pointOr(defaults, k::keystoneTR, s.keystoneTR, reading.messages);
    s.keystoneBL = pointOr(defaults, k::keystoneBL, s.keystoneBL, reading.messages);
    s.keystoneBR = pointOr(defaults, k::keystoneBR, s.keystoneBR, reading.messages);
    s.showColorMatte = defaults.boolValue(k::showColorMatte).value_or(false);
    // Gravity is changed only when text is stored, and text that fromString does not know reads as
    // fit, which is also the field's default.
    if (const std::optional<QString> gravity = defaults.stringValue(k::videoWallGravity))
        s.videoWallGravity = model::fromString(*gravity, static_cast<model::VideoWallGravity*>(nullptr))
                                 .value_or(model::VideoWallGravity::fit);
    s.videoWallCustomScaleX = realOr(defaults, k::videoWallCustomScaleX, 1.0);
    s.videoWallCustomScaleY = realOr(defaults, k::videoWallCustomScaleY, 1.0);
    s.decklinkFormatPreset = defaults.stringValue(k::decklinkFormatPreset).value_or(s.decklinkFormatPreset);
    s.outputRotation = realOr(defaults, k::outputRotation, 0.0);
    return reading;
}

model::Result<QByteArray> encodeCanvasDisplays(const QList<model::CanvasDisplayConfig>& displays)
{
    QJsonArray array;
    for (qsizetype index = 0; index < displays.size(); ++index) {
        const model::Result<QJsonValue> value = displays[index].toJson();
        if (!value)
            return model::fail(QStringLiteral("[OutputRoutingManager] Error encoding canvasDisplays to UserDefaults: ")
                               + value.failure().underIndex(index).text());
        array.append(*value);
    }
    // Reached only when every display encoded. The first failing display stops the loop, and its
    // failure text is placed under its index.
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

}  // namespace tv::output
