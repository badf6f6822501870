#pragma once
// The texts the media browser's rows offer when dragged onto the
// compositor timeline, and the layer sources a drop, a double-click or an
// add button build for generators and live inputs. Pure; any thread but
// the generator thumbnail (drawn with QPainter, any thread too).

#include "model/GeneratorPatternType.h"
#include "model/PlaylistItem.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tv::ui {

// Inside a field of a camera or PipeWire payload "%" is written "%25" and
// ":" "%3A", so ids such as "PCI:0000:03:00.0 ..." survive the split at ":".
[[nodiscard]] QString encodePayloadField(const QString& field);
// Undoes exactly those two; any other "%" stays.
[[nodiscard]] QString decodePayloadField(const QString& field);

[[nodiscard]] QString generatorPayload(model::GeneratorPatternType pattern);
// "capture:camera:" id ":" name.
[[nodiscard]] QString cameraPayload(const QString& deviceID, const QString& deviceName);
// "capture:syphon:" server name ":" program name: the reference form a
// double-click stores too, so the layer finds the source again after its
// program restarts.
[[nodiscard]] QString pipeWirePayload(const QString& serverName, const QString& appName);
[[nodiscard]] QString ndiPayload(const QString& sourceName);
[[nodiscard]] QString routerPayload(const QUuid& trackID);
[[nodiscard]] QString dummyPayload();

// Undo names of the adds.
inline constexpr const char* kAddGeneratorAction = "Add Generator Layer";
inline constexpr const char* kAddCaptureDeviceAction = "Add Capture Device Layer";
inline constexpr const char* kAddPipeWireAction = "Add PipeWire Layer";
inline constexpr const char* kAddNDIAction = "Add NDI Layer";

// Layer sources. Live sources last 3600 s and loop; a source address that
// is no valid URL becomes the file "/dev/null", the kind field keeps the
// identity. The cue number is the editing model's to give.
[[nodiscard]] model::PlaylistItem generatorSource(model::GeneratorPatternType pattern);
[[nodiscard]] model::PlaylistItem captureDeviceSource(const QString& deviceID, const QString& deviceName);
// Named "program - server", or the server alone without a program name.
[[nodiscard]] model::PlaylistItem pipeWireSource(const QString& serverName, const QString& appName);
[[nodiscard]] model::PlaylistItem ndiSource(const QString& sourceName);

}  // namespace tv::ui

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

// Adds a generator (10 s) or live source (30 s) at the playhead on the
// first unlocked track as one step named `actionName`, numbering the cue
// first; the canvas stills follow when a layer was made. Main thread.
std::optional<QUuid> addBrowserSource(compositor::StageCompositorViewModel& model, model::PlaylistItem source,
                                      const QString& actionName);

}  // namespace tv::ui
