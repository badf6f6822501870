#pragma once
// The routing settings as the user defaults keep them, each under its own
// name: how a fresh start reads them back (wrong kinds read as defaults,
// grid sides clamped, unknown texts as the default case) and how the output
// list is written (compact JSON data, never read back). Pure over the
// store; main thread, like the routing model that owns them.

#include "model/CanvasDistributionMode.h"
#include "model/Result.h"
#include "model/VideoWallGravity.h"
#include "model/WarpMode.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace tv::model {
struct CanvasDisplayConfig;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::output {

namespace routingKeys {
inline const QString syphonBoundOutputIndex = QStringLiteral("syphonBoundOutputIndex");
inline const QString deckLinkBoundOutputIndex = QStringLiteral("deckLinkBoundOutputIndex");
inline const QString ndiBoundOutputIndex = QStringLiteral("ndiBoundOutputIndex");
inline const QString isKeystoneEnabled = QStringLiteral("isKeystoneEnabled");
inline const QString canvasResolutionPreset = QStringLiteral("canvasResolutionPreset");
inline const QString customCanvasWidth = QStringLiteral("customCanvasWidth");
inline const QString customCanvasHeight = QStringLiteral("customCanvasHeight");
inline const QString canvasGridColumns = QStringLiteral("canvasGridColumns");
inline const QString canvasGridRows = QStringLiteral("canvasGridRows");
inline const QString enableEdgeBlending = QStringLiteral("enableEdgeBlending");
inline const QString edgeBlendLeftWidth = QStringLiteral("edgeBlendLeftWidth");
inline const QString edgeBlendRightWidth = QStringLiteral("edgeBlendRightWidth");
inline const QString edgeBlendTopWidth = QStringLiteral("edgeBlendTopWidth");
inline const QString edgeBlendBottomWidth = QStringLiteral("edgeBlendBottomWidth");
inline const QString edgeBlendPower = QStringLiteral("edgeBlendPower");
inline const QString warpMode = QStringLiteral("warpMode");
inline const QString canvasDisplays = QStringLiteral("canvasDisplays");
inline const QString customOutputPresets = QStringLiteral("customOutputPresets");
inline const QString canvasDistributionMode = QStringLiteral("canvasDistributionMode");
inline const QString keystoneTL = QStringLiteral("keystoneTL");
inline const QString keystoneTR = QStringLiteral("keystoneTR");
inline const QString keystoneBL = QStringLiteral("keystoneBL");
inline const QString keystoneBR = QStringLiteral("keystoneBR");
inline const QString showColorMatte = QStringLiteral("showColorMatte");
inline const QString videoWallGravity = QStringLiteral("videoWallGravity");
inline const QString videoWallCustomScaleX = QStringLiteral("videoWallCustomScaleX");
inline const QString videoWallCustomScaleY = QStringLiteral("videoWallCustomScaleY");
inline const QString decklinkFormatPreset = QStringLiteral("decklinkFormatPreset");
inline const QString outputRotation = QStringLiteral("outputRotation");
}  // namespace routingKeys

struct StoredRoutingSettings {
    std::optional<qint64> syphonBoundOutputIndex;
    std::optional<qint64> deckLinkBoundOutputIndex;
    std::optional<qint64> ndiBoundOutputIndex;
    bool isKeystoneEnabled = false;
    qint64 customCanvasWidth = 1920;   // pixels
    qint64 customCanvasHeight = 1080;  // pixels
    qint64 canvasGridColumns = 1;
    qint64 canvasGridRows = 1;
    bool enableEdgeBlending = false;
    qint64 edgeBlendLeftWidth = 0;  // pixels
    qint64 edgeBlendRightWidth = 0;
    qint64 edgeBlendTopWidth = 0;
    qint64 edgeBlendBottomWidth = 0;
    double edgeBlendPower = 1.0;
    model::WarpMode warpMode = model::WarpMode::perspective;
    model::CanvasDistributionMode canvasDistributionMode = model::CanvasDistributionMode::independentMatrix;
    QPointF keystoneTL{0.0, 0.0};
    QPointF keystoneTR{1.0, 0.0};
    QPointF keystoneBL{0.0, 1.0};
    QPointF keystoneBR{1.0, 1.0};
    bool showColorMatte = false;
    model::VideoWallGravity videoWallGravity = model::VideoWallGravity::fit;
    double videoWallCustomScaleX = 1.0;
    double videoWallCustomScaleY = 1.0;
    QString decklinkFormatPreset = QStringLiteral("1080p59.94");
    double outputRotation = 0.0;  // degrees

    friend bool operator==(const StoredRoutingSettings&, const StoredRoutingSettings&) = default;
};

struct StoredRoutingReading {
    StoredRoutingSettings settings;
    // The keystone corners' decoding and migration messages, in key order.
    QStringList messages;
};

// Reads every stored setting; nothing is written.
[[nodiscard]] StoredRoutingReading readStoredRoutingSettings(const platform::UserDefaults& defaults);

// The output list as compact JSON data; a failure carries the message the
// routing reports.
[[nodiscard]] model::Result<QByteArray> encodeCanvasDisplays(const QList<model::CanvasDisplayConfig>& displays);

}  // namespace tv::output
