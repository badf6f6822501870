#pragma once
// OutputRoutingManager: the one owner of the output canvas model: the
// outputs (each a CanvasDisplayConfig), the canvas resolution and grid, the
// distribution mode, keystone and edge-blend settings, the video-wall
// scaling, the SDI format preset, the selected output and which outputs
// feed Syphon, SDI and NDI, and the patch bay's named output presets.
//
// Every setter runs its follow-ups on every assignment, also when the value
// does not change, and emits the property's ...Changed signal; settings
// that outlive a run are written to the user defaults under the property's
// own name at once (the output list 0.1 s after the last change of a
// burst). The frame threads read the routing only through
// currentSnapshot() or snapshotCell(), an immutable copy published in a
// shared cell after every change.
//
// Threads: main thread for everything but currentSnapshot(), which any
// thread may call; it holds the lock only for one shared_ptr copy.

#include "model/CanvasDisplayConfig.h"
#include "model/CanvasDistributionMode.h"
#include "model/CanvasResolutionPreset.h"
#include "model/OutputPreset.h"
#include "model/VideoWallGravity.h"
#include "model/WarpMode.h"
#include "output/KeystoneBlendStash.h"
#include "output/OutputRoutingSnapshot.h"
#include "output/OutputRoutingSnapshotCell.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringView>
#include <QUuid>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>

namespace tv::diagnostics {
class ErrorManager;
}
namespace tv::platform {
class StepScheduler;
class UserDefaults;
}  // namespace tv::platform

namespace tv::output {

class OutputHost;
class ScreenProvider;

class OutputRoutingManager final : public QObject {
    Q_OBJECT

public:
    // One corner of a keystone quadrilateral; stored as its case name.
    using WarpCorner = KeystoneCorner;

    // A burst of output-list changes is written once, this long after the
    // last one.
    static constexpr std::chrono::milliseconds kCanvasDisplaysSaveDelay{100};
    static inline const QString kMessagePrefix = QStringLiteral("[OutputRoutingManager] ");
    static inline const QString kPresetErrorTitle = QStringLiteral("Output Routing Preset Error");

    struct Options {
        // Non-owning; each must outlive the manager. Null means: the standard
        // store, QTimers on the main thread, the window system's screens and
        // the shared error manager.
        platform::UserDefaults* defaults = nullptr;
        platform::StepScheduler* scheduler = nullptr;
        const ScreenProvider* screens = nullptr;
        diagnostics::ErrorManager* errorManager = nullptr;
    };

    // Reads every stored setting (writing nothing) and publishes the first
    // snapshot. The host comes later through setHost().
    explicit OutputRoutingManager(Options options, QObject* parent = nullptr);
    ~OutputRoutingManager() override;

    // The playout hub, held weakly; an empty pointer stands for a hub that
    // has gone.
    void setHost(std::weak_ptr<OutputHost> host);

    // ---- any thread ----
    [[nodiscard]] std::shared_ptr<const OutputRoutingSnapshot> currentSnapshot() const;
    // For readers on other threads that may outlive the manager: they hold
    // the cell weakly and read no routing once the manager has gone.
    [[nodiscard]] std::weak_ptr<const OutputRoutingSnapshotCell> snapshotCell() const { return snapshots_; }

    // ---- published state (main thread) ----
    [[nodiscard]] std::optional<qint64> syphonBoundOutputIndex() const { return syphonBoundOutputIndex_; }
    [[nodiscard]] std::optional<qint64> deckLinkBoundOutputIndex() const { return deckLinkBoundOutputIndex_; }
    [[nodiscard]] std::optional<qint64> ndiBoundOutputIndex() const { return ndiBoundOutputIndex_; }
    [[nodiscard]] bool isKeystoneEnabled() const { return isKeystoneEnabled_; }
    [[nodiscard]] bool isRestoringProject() const { return isRestoringProject_; }
    [[nodiscard]] model::CanvasResolutionPreset canvasResolutionPreset() const { return canvasResolutionPreset_; }
    [[nodiscard]] qint64 customCanvasWidth() const { return customCanvasWidth_; }
    [[nodiscard]] qint64 customCanvasHeight() const { return customCanvasHeight_; }
    [[nodiscard]] qint64 effectiveCanvasWidth() const { return effectiveCanvasWidth_; }
    [[nodiscard]] qint64 effectiveCanvasHeight() const { return effectiveCanvasHeight_; }
    [[nodiscard]] qint64 canvasGridColumns() const { return canvasGridColumns_; }
    [[nodiscard]] qint64 canvasGridRows() const { return canvasGridRows_; }
    [[nodiscard]] bool enableEdgeBlending() const { return enableEdgeBlending_; }
    [[nodiscard]] qint64 edgeBlendLeftWidth() const { return edgeBlendLeftWidth_; }
    [[nodiscard]] qint64 edgeBlendRightWidth() const { return edgeBlendRightWidth_; }
    [[nodiscard]] qint64 edgeBlendTopWidth() const { return edgeBlendTopWidth_; }
    [[nodiscard]] qint64 edgeBlendBottomWidth() const { return edgeBlendBottomWidth_; }
    [[nodiscard]] double edgeBlendPower() const { return edgeBlendPower_; }
    [[nodiscard]] model::WarpMode warpMode() const { return warpMode_; }
    [[nodiscard]] const QList<model::CanvasDisplayConfig>& canvasDisplays() const { return canvasDisplays_; }
    [[nodiscard]] model::CanvasDistributionMode canvasDistributionMode() const { return canvasDistributionMode_; }
    [[nodiscard]] QPointF keystoneTL() const { return keystoneTL_; }
    [[nodiscard]] QPointF keystoneTR() const { return keystoneTR_; }
    [[nodiscard]] QPointF keystoneBL() const { return keystoneBL_; }
    [[nodiscard]] QPointF keystoneBR() const { return keystoneBR_; }
    [[nodiscard]] bool showColorMatte() const { return showColorMatte_; }
    [[nodiscard]] model::VideoWallGravity videoWallGravity() const { return videoWallGravity_; }
    [[nodiscard]] double videoWallCustomScaleX() const { return videoWallCustomScaleX_; }
    [[nodiscard]] double videoWallCustomScaleY() const { return videoWallCustomScaleY_; }
    [[nodiscard]] const QString& decklinkFormatPreset() const { return decklinkFormatPreset_; }
    [[nodiscard]] qint64 selectedScreenIndex() const { return selectedScreenIndex_; }
    [[nodiscard]] double outputRotation() const { return outputRotation_; }
    // The stored presets, read entry by entry from older forms; the five
    // default presets when nothing usable is stored.
    [[nodiscard]] const std::vector<model::OutputPreset>& outputPresets() const { return outputPresets_; }
    [[nodiscard]] const QHash<QUuid, KeystoneQuad>& lastKeystoneValuesByID() const { return lastKeystoneValuesByID_; }
    [[nodiscard]] const QHash<QUuid, EdgeBlendOverlaps>& lastEdgeBlendValuesByID() const
    {
        return lastEdgeBlendValuesByID_;
    }

    // ---- assignments, each with its follow-ups (main thread) ----
    void setSyphonBoundOutputIndex(std::optional<qint64> index);
    void setDeckLinkBoundOutputIndex(std::optional<qint64> index);
    void setNdiBoundOutputIndex(std::optional<qint64> index);
    void setKeystoneEnabled(bool enabled);
    // Set by the project layer around installing a project's outputs and
    // routing block; while set, the setters store without re-laying out.
    void setRestoringProject(bool restoring) { isRestoringProject_ = restoring; }
    void setCanvasResolutionPreset(model::CanvasResolutionPreset preset);
    void setCustomCanvasWidth(qint64 width);
    void setCustomCanvasHeight(qint64 height);
    void setEffectiveCanvasWidth(qint64 width);
    void setEffectiveCanvasHeight(qint64 height);
    // Values outside 1...16 are clamped before they are stored.
    void setCanvasGridColumns(qint64 columns);
    void setCanvasGridRows(qint64 rows);
    void setEnableEdgeBlending(bool enabled);
    void setEdgeBlendLeftWidth(qint64 pixels);
    void setEdgeBlendRightWidth(qint64 pixels);
    void setEdgeBlendTopWidth(qint64 pixels);
    void setEdgeBlendBottomWidth(qint64 pixels);
    void setEdgeBlendPower(double power);
    void setWarpMode(model::WarpMode mode);
    void setCanvasDisplays(QList<model::CanvasDisplayConfig> displays);
    void setCanvasDistributionMode(model::CanvasDistributionMode mode);
    void setKeystoneTL(QPointF point);
    void setKeystoneTR(QPointF point);
    void setKeystoneBL(QPointF point);
    void setKeystoneBR(QPointF point);
    void setShowColorMatte(bool show);
    void setVideoWallGravity(model::VideoWallGravity gravity);
    void setVideoWallCustomScaleX(double scale);
    void setVideoWallCustomScaleY(double scale);
    void setDecklinkFormatPreset(const QString& preset);
    void setSelectedScreenIndex(qint64 index);
    void setOutputRotation(double degrees);
    // Stores the list as JSON under "customOutputPresets".
    void setOutputPresets(std::vector<model::OutputPreset> presets);

    // ---- canvas layout (main thread) ----
    // Pads or trims the outputs to the grid's cells (never creating the first
    // output nor removing the last), places each slice and sizes the canvas.
    void rebuildCanvasLayout(qint64 columns, qint64 rows);
    void recomputeEffectiveCanvasSize();
    void applyDistributionLayout();
    void assignDefaultOutputNames();
    void appendCanvasDisplay();
    // Removes the selected output; destinations bound to it become unbound
    // and those bound above it move down with their outputs.
    void removeSelectedDisplay();
    void resetRouting();

    // ---- physical displays (main thread) ----
    void autoAssignPhysicalDisplays();
    void refreshConnectedDisplays();

    // ---- keystone and edge blend (main thread) ----
    void resetKeystone();
    // An index past the outputs, or a negative one, addresses the global
    // corners.
    [[nodiscard]] QPointF keystoneCorner(qint64 outputIndex, WarpCorner corner) const;
    void setKeystoneCorner(qint64 outputIndex, WarpCorner corner, double x, double y);

Q_SIGNALS:
    void syphonBoundOutputIndexChanged();
    void deckLinkBoundOutputIndexChanged();
    void ndiBoundOutputIndexChanged();
    void isKeystoneEnabledChanged();
    void canvasResolutionPresetChanged();
    void customCanvasWidthChanged();
    void customCanvasHeightChanged();
    void effectiveCanvasWidthChanged();
    void effectiveCanvasHeightChanged();
    void canvasGridColumnsChanged();
    void canvasGridRowsChanged();
    void enableEdgeBlendingChanged();
    void edgeBlendLeftWidthChanged();
    void edgeBlendRightWidthChanged();
    void edgeBlendTopWidthChanged();
    void edgeBlendBottomWidthChanged();
    void edgeBlendPowerChanged();
    void warpModeChanged();
    void canvasDisplaysChanged();
    void canvasDistributionModeChanged();
    void keystoneTLChanged();
    void keystoneTRChanged();
    void keystoneBLChanged();
    void keystoneBRChanged();
    void showColorMatteChanged();
    void videoWallGravityChanged();
    void videoWallCustomScaleXChanged();
    void videoWallCustomScaleYChanged();
    void decklinkFormatPresetChanged();
    void selectedScreenIndexChanged();
    void outputRotationChanged();
    void outputPresetsChanged();
    // A change inside the outputs that views redraw from as a whole (the
    // keystone editing calls announce one).
    void changed();

private:
    enum class Destination { syphon, deckLink, ndi };

    [[nodiscard]] std::shared_ptr<OutputHost> host() const;
    [[nodiscard]] platform::UserDefaults& defaults() const;
    [[nodiscard]] diagnostics::ErrorManager& errors() const;

    void updateSnapshot();
    void canvasDisplaysDidChange();
    void saveCanvasDisplays();
    void effectiveCanvasSizeDidChange();
    void reportNewCanvasSize();
    void syncRender();
    void reapplyToneGenerator();
    void showPresetError(const QString& message, bool throughHost);
    void writeInteger(const QString& key, qint64 value);
    // For the grid sides, stepped click after click: stored in memory at
    // once, written to the file by the store's writer thread.
    void writeIntegerSoon(const QString& key, qint64 value);
    void writeBool(const QString& key, bool value);
    void writeReal(const QString& key, double value);
    void writeText(const QString& key, const QString& value);
    void writeBinding(const QString& key, std::optional<qint64> index);
    void saveStoredValue(const QString& key, QPointF point);
    // One published property's assignment: the value stored in `member`,
    // then `changed` emitted; on every assignment, also of the value the
    // member already holds.
    template <typename T, typename V>
    void assignProperty(T& member, V&& value, void (OutputRoutingManager::*changed)());
    // The same, then the member written to the user defaults under `key` in
    // the stored form of its kind (integer, real, bool, text, case name,
    // point data; an unbound output removes the key).
    template <typename T, typename V>
    void storeProperty(T& member, V&& value, void (OutputRoutingManager::*changed)(), const QString& key);
    void setGlobalCorner(WarpCorner corner, QPointF point);
    void rebuildForCurrentGrid();
    void replaceDisplays(QList<model::CanvasDisplayConfig> displays);
    // Moves every destination binding as if output `removedIndex` went.
    void shiftBindingsForRemoval(qsizetype removedIndex);

    Options options_;
    std::weak_ptr<OutputHost> host_;
    std::unique_ptr<platform::StepScheduler> ownedScheduler_;

    std::optional<qint64> syphonBoundOutputIndex_;
    std::optional<qint64> deckLinkBoundOutputIndex_;
    std::optional<qint64> ndiBoundOutputIndex_;
    // Only the manager owns it: the readers' weak handles expire with it.
    const std::shared_ptr<OutputRoutingSnapshotCell> snapshots_ = std::make_shared<OutputRoutingSnapshotCell>();
    bool isKeystoneEnabled_ = false;
    QHash<QUuid, KeystoneQuad> lastKeystoneValuesByID_;
    bool isRestoringProject_ = false;
    model::CanvasResolutionPreset canvasResolutionPreset_ = model::CanvasResolutionPreset::r1920x1080;
    qint64 customCanvasWidth_ = 1920;   // pixels
    qint64 customCanvasHeight_ = 1080;  // pixels
    qint64 effectiveCanvasWidth_ = 1920;
    qint64 effectiveCanvasHeight_ = 1080;
    qint64 canvasGridColumns_ = 1;
    qint64 canvasGridRows_ = 1;
    bool enableEdgeBlending_ = false;
    QHash<QUuid, EdgeBlendOverlaps> lastEdgeBlendValuesByID_;
    qint64 edgeBlendLeftWidth_ = 0;  // pixels
    qint64 edgeBlendRightWidth_ = 0;
    qint64 edgeBlendTopWidth_ = 0;
    qint64 edgeBlendBottomWidth_ = 0;
    double edgeBlendPower_ = 1.0;
    model::WarpMode warpMode_ = model::WarpMode::perspective;
    // A pending save runs only while its generation is still the latest.
    quint64 canvasDisplaysSaveGeneration_ = 0;
    QList<model::CanvasDisplayConfig> canvasDisplays_;
    model::CanvasDistributionMode canvasDistributionMode_ = model::CanvasDistributionMode::independentMatrix;
    QPointF keystoneTL_{0.0, 0.0};
    QPointF keystoneTR_{1.0, 0.0};
    QPointF keystoneBL_{0.0, 1.0};
    QPointF keystoneBR_{1.0, 1.0};
    bool showColorMatte_ = false;
    model::VideoWallGravity videoWallGravity_ = model::VideoWallGravity::fit;
    double videoWallCustomScaleX_ = 1.0;
    double videoWallCustomScaleY_ = 1.0;
    QString decklinkFormatPreset_ = QStringLiteral("1080p59.94");
    qint64 selectedScreenIndex_ = 0;
    double outputRotation_ = 0.0;  // degrees
    std::vector<model::OutputPreset> outputPresets_;
};

// "topLeft", "topRight", "bottomLeft", "bottomRight".
[[nodiscard]] QString warpCornerName(OutputRoutingManager::WarpCorner corner);
// None for any other text.
[[nodiscard]] std::optional<OutputRoutingManager::WarpCorner> warpCornerFromName(QStringView name);

}  // namespace tv::output
