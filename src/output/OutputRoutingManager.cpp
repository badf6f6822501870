/*
 * Keeps the output routing state for one canvas: the list of canvas displays, the output indices
 * bound to the Syphon, DeckLink and NDI outputs, keystone corners, edge blending and video wall
 * settings. The constructor reads the stored settings, and most setters write their value back to
 * user defaults and emit a change signal. Every change to the display list goes through
 * replaceDisplays, which emits, publishes a new immutable snapshot for readers and schedules a
 * debounced save. Grid, preset and distribution changes rebuild the layout and derive the
 * effective canvas size. The OutputHost is held weakly, and each step that needs it is skipped
 * while it is gone.
 */
#include "output/OutputRoutingManager.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "output/CanvasGeometry.h"
#include "output/CanvasLayoutStrategy.h"
#include "output/OutputHost.h"
#include "output/PhysicalDisplayAssignment.h"
#include "output/ScreenProvider.h"
#include "output/StoredPointCoding.h"
#include "output/StoredRoutingSettings.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <optional>
#include <type_traits>
#include <utility>

namespace tv::output {

namespace keys = routingKeys;
using namespace Qt::StringLiterals;
using diagnostics::AppLogger::render;

namespace {

// Colour space given to new displays; the 10-bit label is chosen when the host reports 10-bit
// rendering.
const QString kDisplayP3 = QStringLiteral("Display P3");
const QString kDisplayP3TenBit = QStringLiteral("Display P3 (10-bit)");

// Converts each ScreenInfo from the provider into a ConnectedScreen, keeping the provider's order;
// with no screens the list is empty.
QList<ConnectedScreen> connectedScreens(const ScreenProvider& provider)
{
    QList<ConnectedScreen> screens;
    for (const ScreenInfo& screen : provider.screens())
        screens << connectedScreen(screen);
    return screens;
}

// A function-local static is built on first use, and that start-up is thread-safe in C++11; every
// manager whose options name no screen provider shares it.
const ScreenProvider& defaultScreenProvider()
{
    static const QtScreenProvider provider;
    return provider;
}

}  // namespace

// warpCornerFromName looks names up through this function, so the two directions stay in step; a
// value outside the four enumerators gives an empty string.
QString warpCornerName(OutputRoutingManager::WarpCorner corner)
{
    switch (corner) {
    case KeystoneCorner::topLeft:
        return QStringLiteral("topLeft");
    case KeystoneCorner::topRight:
        return QStringLiteral("topRight");
    case KeystoneCorner::bottomLeft:
        return QStringLiteral("bottomLeft");
    case KeystoneCorner::bottomRight:
        return QStringLiteral("bottomRight");
    }
    return {};
}

// A linear, case-sensitive search over the four corners: "topRight" gives topRight, while
// "topright" or an empty view gives nullopt.
std::optional<OutputRoutingManager::WarpCorner> warpCornerFromName(QStringView name)
{
    for (const KeystoneCorner corner : {KeystoneCorner::topLeft, KeystoneCorner::topRight, KeystoneCorner::bottomLeft,
                                        KeystoneCorner::bottomRight})
        if (name == warpCornerName(corner))
            return corner;
    return std::nullopt;
}

// Members the stored settings do not cover, such as the effective canvas size and the selected
// screen index, keep their initial values until a layout step sets them.
OutputRoutingManager::OutputRoutingManager(Options options, QObject* parent)
    : QObject(parent), options_(options)
{
    // The owned scheduler lives exactly as long as the manager. After this, options_.scheduler is
    // never null, which the debounced save and the deferred distribution step rely on.
    if (!options_.scheduler) {
        ownedScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        options_.scheduler = ownedScheduler_.get();
    }
    // The reading carries the decoded settings plus text messages for stored values that failed to
    // decode.
    StoredRoutingReading reading = readStoredRoutingSettings(defaults());
    const StoredRoutingSettings& s = reading.settings;
    syphonBoundOutputIndex_ = s.syphonBoundOutputIndex;
    deckLinkBoundOutputIndex_ = s.deckLinkBoundOutputIndex;
    ndiBoundOutputIndex_ = s.ndiBoundOutputIndex;
    isKeystoneEnabled_ = s.isKeystoneEnabled;
    customCanvasWidth_ = s.customCanvasWidth;
    customCanvasHeight_ = s.customCanvasHeight;
    canvasGridColumns_ = s.canvasGridColumns;
    canvasGridRows_ = s.canvasGridRows;
    enableEdgeBlending_ = s.enableEdgeBlending;
    edgeBlendLeftWidth_ = s.edgeBlendLeftWidth;
    edgeBlendRightWidth_ = s.edgeBlendRightWidth;
    edgeBlendTopWidth_ = s.edgeBlendTopWidth;
    edgeBlendBottomWidth_ = s.edgeBlendBottomWidth;
    edgeBlendPower_ = s.edgeBlendPower;
    warpMode_ = s.warpMode;
    canvasDistributionMode_ = s.canvasDistributionMode;
    keystoneTL_ = s.keystoneTL;
    keystoneTR_ = s.keystoneTR;
    keystoneBL_ = s.keystoneBL;
    keystoneBR_ = s.keystoneBR;
    showColorMatte_ = s.showColorMatte;
    videoWallGravity_ = s.videoWallGravity;
    videoWallCustomScaleX_ = s.videoWallCustomScaleX;
    videoWallCustomScaleY_ = s.videoWallCustomScaleY;
    decklinkFormatPreset_ = s.decklinkFormatPreset;
    outputRotation_ = s.outputRotation;
    // A missing key reads as an empty byte array, which is passed to readStoredList like any other
    // data.
    outputPresets_ =
        model::OutputPreset::readStoredList(defaults().dataValue(keys::customOutputPresets).value_or(QByteArray()));
    // The stored points' decoding messages go to the error log directly:
    // there is no hub yet.
    for (const QString& message : std::as_const(reading.messages))
        showPresetError(message, false);
    // Publishes a first snapshot with the bindings just read, so currentSnapshot has a value
    // before any setter runs.
    updateSnapshot();
}

OutputRoutingManager::~OutputRoutingManager() = default;

// Only a weak reference is kept: the manager never keeps the host alive, and each caller of host()
// checks the locked pointer.
void OutputRoutingManager::setHost(std::weak_ptr<OutputHost> host)
{
    // Until this is called, host() returns null, so the host-dependent steps (render sync, NDI
    // enable, canvas size updates) are silently skipped.
    host_ = std::move(host);
}

std::shared_ptr<OutputHost> OutputRoutingManager::host() const
{
    return host_.lock();
}

// The injected store when the options give one, else the process-wide standard store; errors()
// follows the same rule.
platform::UserDefaults& OutputRoutingManager::defaults() const
{
    return options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
}

diagnostics::ErrorManager& OutputRoutingManager::errors() const
{
    return options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared();
}

// ---- snapshot ----

std::shared_ptr<const OutputRoutingSnapshot> OutputRoutingManager::currentSnapshot() const
{
    // Readers get a shared pointer to a const snapshot, so a snapshot they hold stays unchanged
    // while newer ones are published.
    return snapshots_->current();
}

void OutputRoutingManager::updateSnapshot()
{
    // The snapshot copies the display list and the three bindings. Any change to one of these must
    // be followed by a call here, as the binding setters and canvasDisplaysDidChange do.
    auto next = std::make_shared<const OutputRoutingSnapshot>(OutputRoutingSnapshot{
        canvasDisplays_, syphonBoundOutputIndex_, deckLinkBoundOutputIndex_, ndiBoundOutputIndex_});
    snapshots_->publish(std::move(next));
}

// ---- persistence and follow-ups ----

void OutputRoutingManager::showPresetError(const QString& message, bool throughHost)
{
    // Always logged at critical level first. With throughHost set and a live host, the message is
    // then reported at info severity; otherwise it is logged at error severity under
    // kPresetErrorTitle.
    qCCritical(render(), "%s", qUtf8Printable(message));
    if (throughHost && host()) {
        errors().report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
        return;
    }
    errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::general, kPresetErrorTitle,
                 message);
}

// A failed write is only logged as a warning; the in-memory value the caller already assigned
// stays changed.
void OutputRoutingManager::writeInteger(const QString& key, qint64 value)
{
    if (const model::Result<void> written = defaults().setInteger(key, value); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

// Same as writeInteger but through the store's setIntegerSoon; the grid-side setters use it.
void OutputRoutingManager::writeIntegerSoon(const QString& key, qint64 value)
{
    if (const model::Result<void> written = defaults().setIntegerSoon(key, value); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

void OutputRoutingManager::writeBool(const QString& key, bool value)
{
    if (const model::Result<void> written = defaults().setBool(key, value); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

void OutputRoutingManager::writeReal(const QString& key, double value)
{
    if (const model::Result<void> written = defaults().setDouble(key, value); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

void OutputRoutingManager::writeText(const QString& key, const QString& value)
{
    if (const model::Result<void> written = defaults().setString(key, value); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

// An unset binding removes its key rather than storing a marker value, so a later read finds the
// key absent.
void OutputRoutingManager::writeBinding(const QString& key, std::optional<qint64> index)
{
    if (index) {
        writeInteger(key, *index);
        return;
    }
    if (const model::Result<void> removed = defaults().remove(key); !removed)
        qCWarning(render(), "%s%s could not be removed: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(removed.error()));
}

// Each point is encoded for its own key. An encoding failure is shown through the host path, and
// nothing is written.
void OutputRoutingManager::saveStoredValue(const QString& key, QPointF point)
{
    const model::Result<QByteArray> data = encodeStoredPoint(key, point);
    if (!data) {
        showPresetError(data.error(), true);
        return;
    }
    // Stored with every corner commit: the file is left to the store's writer.
    if (const model::Result<void> written = defaults().setDataSoon(key, *data); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

void OutputRoutingManager::canvasDisplaysDidChange()
{
    updateSnapshot();
    // Debounce by generation: each change bumps the counter, and a scheduled step saves only if no
    // later change has bumped it. Three quick changes give generations 5, 6 and 7, and only the
    // step for 7 saves, writing the latest list once. The snapshot is not delayed; it is published
    // immediately above.
    const quint64 generation = ++canvasDisplaysSaveGeneration_;
    // The manager is passed as context, and the lambda reads the current canvasDisplays_ when it
    // runs, not the list as it was when scheduled.
    options_.scheduler->schedule(kCanvasDisplaysSaveDelay, this, [this, generation] {
        if (generation == canvasDisplaysSaveGeneration_)
            saveCanvasDisplays();
    });
}

void OutputRoutingManager::saveCanvasDisplays()
{
    // The whole list is encoded at once; on failure the error goes through the host path and the
    // stored list keeps its previous value.
    const model::Result<QByteArray> data = encodeCanvasDisplays(canvasDisplays_);
    if (!data) {
        showPresetError(data.error(), true);
        return;
    }
    // The list of a large wall is tens of kilobytes: its file write is left
    // to the store's writer thread, off the main thread's frame.
    if (const model::Result<void> written = defaults().setDataSoon(keys::canvasDisplays, *data); !written)
        qCWarning(render(), "%scanvasDisplays could not be stored: %s", qUtf8Printable(kMessagePrefix),
                  qUtf8Printable(written.error()));
}

// Called after each of the two effective-size setters separately, so between the width and height
// updates the host briefly sees the new width with the old height.
void OutputRoutingManager::effectiveCanvasSizeDidChange()
{
    const std::shared_ptr<OutputHost> hub = host();
    if (!hub)
        return;
    hub->updatePatchBayTitle(effectiveCanvasWidth_, effectiveCanvasHeight_);
    hub->setStageCanvasSize(effectiveCanvasWidth_, effectiveCanvasHeight_);
}

// Tells the host the current effective size so it can pick a resolution; does nothing without a
// host.
void OutputRoutingManager::reportNewCanvasSize()
{
    if (const std::shared_ptr<OutputHost> hub = host())
        hub->resolutionForPreset(effectiveCanvasWidth_, effectiveCanvasHeight_);
}

void OutputRoutingManager::syncRender()
{
    if (const std::shared_ptr<OutputHost> hub = host())
        hub->syncRenderState();
}

void OutputRoutingManager::reapplyToneGenerator()
{
    if (const std::shared_ptr<OutputHost> hub = host())
        hub->applyToneGeneratorSettings();
}

// Skipped while isRestoringProject_ is set, so the settings applied during a restore do not
// reshape the restored display list one by one.
void OutputRoutingManager::rebuildForCurrentGrid()
{
    if (!isRestoringProject_)
        rebuildCanvasLayout(canvasGridColumns_, canvasGridRows_);
}

// The only path by which the display list changes. Slots run directly by canvasDisplaysChanged
// read the new member list, while currentSnapshot still returns the previous list until
// canvasDisplaysDidChange publishes.
void OutputRoutingManager::replaceDisplays(QList<model::CanvasDisplayConfig> displays)
{
    canvasDisplays_ = std::move(displays);
    Q_EMIT canvasDisplaysChanged();
    canvasDisplaysDidChange();
}

// ---- setters ----

template <typename T, typename V>
void OutputRoutingManager::assignProperty(T& member, V&& value, void (OutputRoutingManager::*changed)())
{
    // The signal is emitted even when the new value equals the old one.
    member = std::forward<V>(value);
    Q_EMIT(this->*changed)();
}

// Picks the writer for the member's type at compile time; enums are stored as text through
// model::toString, and any type not listed fails to compile.
template <typename T, typename V>
void OutputRoutingManager::storeProperty(T& member, V&& value, void (OutputRoutingManager::*changed)(),
                                         const QString& key)
{
    // The member is written after the signal and holds the forwarded value, so the stored value
    // matches what the slots saw.
    assignProperty(member, std::forward<V>(value), changed);
    if constexpr (std::is_same_v<T, bool>)
        writeBool(key, member);
    else if constexpr (std::is_same_v<T, qint64>)
        writeInteger(key, member);
    else if constexpr (std::is_same_v<T, double>)
        writeReal(key, member);
    else if constexpr (std::is_same_v<T, QString>)
        writeText(key, member);
    else if constexpr (std::is_same_v<T, std::optional<qint64>>)
        writeBinding(key, member);
    else if constexpr (std::is_same_v<T, QPointF>)
        saveStoredValue(key, member);
    else if constexpr (std::is_enum_v<T>)
        writeText(key, model::toString(member));
    else
        static_assert(!sizeof(T), "no stored form for this kind of property");
}

// The snapshot is republished after the write so that readers pick up the new binding.
void OutputRoutingManager::setSyphonBoundOutputIndex(std::optional<qint64> index)
{
    storeProperty(syphonBoundOutputIndex_, index, &OutputRoutingManager::syphonBoundOutputIndexChanged,
                  keys::syphonBoundOutputIndex);
    updateSnapshot();
}

void OutputRoutingManager::setDeckLinkBoundOutputIndex(std::optional<qint64> index)
{
    storeProperty(deckLinkBoundOutputIndex_, index, &OutputRoutingManager::deckLinkBoundOutputIndexChanged,
                  keys::deckLinkBoundOutputIndex);
    updateSnapshot();
}

// Besides storing the binding, this switches the host's NDI output: any index enables it, and
// nullopt disables it.
void OutputRoutingManager::setNdiBoundOutputIndex(std::optional<qint64> index)
{
    storeProperty(ndiBoundOutputIndex_, index, &OutputRoutingManager::ndiBoundOutputIndexChanged,
                  keys::ndiBoundOutputIndex);
    updateSnapshot();
    if (const std::shared_ptr<OutputHost> hub = host())
        hub->setNDIOutputEnabled(index.has_value());
}

// The flag is stored and the render synced even when it is unchanged. Only a real toggle moves
// per-display corners: turning off stashes them by display id in lastKeystoneValuesByID_, and
// turning on restores them from there.
void OutputRoutingManager::setKeystoneEnabled(bool enabled)
{
    const bool previous = isKeystoneEnabled_;
    storeProperty(isKeystoneEnabled_, enabled, &OutputRoutingManager::isKeystoneEnabledChanged,
                  keys::isKeystoneEnabled);
    syncRender();
    if (previous == enabled)
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    if (enabled)
        output::restoreKeystoneCorners(displays, lastKeystoneValuesByID_);
    else
        output::stashKeystoneCorners(displays, lastKeystoneValuesByID_);
    // The list is replaced only when the stash or restore changed something, which avoids a signal
    // and a save.
    if (displays != canvasDisplays_)
        replaceDisplays(std::move(displays));
}

// Rebuilds the layout for the current grid, unless a project is being restored.
void OutputRoutingManager::setCanvasResolutionPreset(model::CanvasResolutionPreset preset)
{
    storeProperty(canvasResolutionPreset_, preset, &OutputRoutingManager::canvasResolutionPresetChanged,
                  keys::canvasResolutionPreset);
    rebuildForCurrentGrid();
}

void OutputRoutingManager::setCustomCanvasWidth(qint64 width)
{
    storeProperty(customCanvasWidth_, width, &OutputRoutingManager::customCanvasWidthChanged, keys::customCanvasWidth);
    // The custom width only triggers a rebuild while the preset is custom; otherwise it is just
    // stored.
    if (canvasResolutionPreset_ == model::CanvasResolutionPreset::custom)
        rebuildForCurrentGrid();
}

void OutputRoutingManager::setCustomCanvasHeight(qint64 height)
{
    storeProperty(customCanvasHeight_, height, &OutputRoutingManager::customCanvasHeightChanged,
                  keys::customCanvasHeight);
    if (canvasResolutionPreset_ == model::CanvasResolutionPreset::custom)
        rebuildForCurrentGrid();
}

// The effective size is derived by the layout steps and is not stored; each setter pushes the new
// size to the host.
void OutputRoutingManager::setEffectiveCanvasWidth(qint64 width)
{
    assignProperty(effectiveCanvasWidth_, width, &OutputRoutingManager::effectiveCanvasWidthChanged);
    effectiveCanvasSizeDidChange();
}

void OutputRoutingManager::setEffectiveCanvasHeight(qint64 height)
{
    assignProperty(effectiveCanvasHeight_, height, &OutputRoutingManager::effectiveCanvasHeightChanged);
    effectiveCanvasSizeDidChange();
}

void OutputRoutingManager::setCanvasGridColumns(qint64 columns)
{
    // The clamped value is assigned, signalled and stored, so the stored grid side is always
    // inside clampGridSide's range.
    assignProperty(canvasGridColumns_, clampGridSide(columns), &OutputRoutingManager::canvasGridColumnsChanged);
    writeIntegerSoon(keys::canvasGridColumns, canvasGridColumns_);
    rebuildForCurrentGrid();
}

void OutputRoutingManager::setCanvasGridRows(qint64 rows)
{
    assignProperty(canvasGridRows_, clampGridSide(rows), &OutputRoutingManager::canvasGridRowsChanged);
    writeIntegerSoon(keys::canvasGridRows, canvasGridRows_);
    rebuildForCurrentGrid();
}

// Like the keystone toggle, but the flag only changes: during a project restore the per-display
// overlaps are neither stashed nor restored.
void OutputRoutingManager::setEnableEdgeBlending(bool enabled)
{
    const bool previous = enableEdgeBlending_;
    storeProperty(enableEdgeBlending_, enabled, &OutputRoutingManager::enableEdgeBlendingChanged,
                  keys::enableEdgeBlending);
    if (isRestoringProject_ || previous == enabled)
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    if (enabled)
        output::restoreEdgeBlendOverlaps(displays, lastEdgeBlendValuesByID_);
    else
        output::stashEdgeBlendOverlaps(displays, lastEdgeBlendValuesByID_);
    if (displays != canvasDisplays_)
        replaceDisplays(std::move(displays));
}

// The edge blend widths and power are only stored and signalled; nothing here pushes them to the
// render.
void OutputRoutingManager::setEdgeBlendLeftWidth(qint64 pixels)
{
    storeProperty(edgeBlendLeftWidth_, pixels, &OutputRoutingManager::edgeBlendLeftWidthChanged,
                  keys::edgeBlendLeftWidth);
}

void OutputRoutingManager::setEdgeBlendRightWidth(qint64 pixels)
{
    storeProperty(edgeBlendRightWidth_, pixels, &OutputRoutingManager::edgeBlendRightWidthChanged,
                  keys::edgeBlendRightWidth);
}

void OutputRoutingManager::setEdgeBlendTopWidth(qint64 pixels)
{
    storeProperty(edgeBlendTopWidth_, pixels, &OutputRoutingManager::edgeBlendTopWidthChanged,
                  keys::edgeBlendTopWidth);
}

void OutputRoutingManager::setEdgeBlendBottomWidth(qint64 pixels)
{
    storeProperty(edgeBlendBottomWidth_, pixels, &OutputRoutingManager::edgeBlendBottomWidthChanged,
                  keys::edgeBlendBottomWidth);
}

void OutputRoutingManager::setEdgeBlendPower(double power)
{
    storeProperty(edgeBlendPower_, power, &OutputRoutingManager::edgeBlendPowerChanged, keys::edgeBlendPower);
}

void OutputRoutingManager::setWarpMode(model::WarpMode mode)
{
    storeProperty(warpMode_, mode, &OutputRoutingManager::warpModeChanged, keys::warpMode);
}

// Replaces the list as given, with no layout, naming or binding adjustment.
void OutputRoutingManager::setCanvasDisplays(QList<model::CanvasDisplayConfig> displays)
{
    replaceDisplays(std::move(displays));
}

void OutputRoutingManager::setCanvasDistributionMode(model::CanvasDistributionMode mode)
{
    storeProperty(canvasDistributionMode_, mode, &OutputRoutingManager::canvasDistributionModeChanged,
                  keys::canvasDistributionMode);
    // During a restore the mode is only stored; no layout runs.
    if (isRestoringProject_)
        return;
    // After the current turn, so that a view's batch of assignments settles
    // first; the scheduler drops the step when the manager has gone.
    options_.scheduler->schedule(std::chrono::nanoseconds(0), this, [this] { applyDistributionLayout(); });
}

// Routes to the matching global corner setter, each of which stores the point and syncs the
// render.
void OutputRoutingManager::setGlobalCorner(WarpCorner corner, QPointF point)
{
    switch (corner) {
    case KeystoneCorner::topLeft:
        setKeystoneTL(point);
        break;
    case KeystoneCorner::topRight:
        setKeystoneTR(point);
        break;
    case KeystoneCorner::bottomLeft:
        setKeystoneBL(point);
        break;
    case KeystoneCorner::bottomRight:
        setKeystoneBR(point);
        break;
    }
}

// The keystone setters store through saveStoredValue and sync the render on every call, including
// during a drag.
void OutputRoutingManager::setKeystoneTL(QPointF point)
{
    storeProperty(keystoneTL_, point, &OutputRoutingManager::keystoneTLChanged, keys::keystoneTL);
    syncRender();
}

void OutputRoutingManager::setKeystoneTR(QPointF point)
{
    storeProperty(keystoneTR_, point, &OutputRoutingManager::keystoneTRChanged, keys::keystoneTR);
    syncRender();
}

void OutputRoutingManager::setKeystoneBL(QPointF point)
{
    storeProperty(keystoneBL_, point, &OutputRoutingManager::keystoneBLChanged, keys::keystoneBL);
    syncRender();
}

void OutputRoutingManager::setKeystoneBR(QPointF point)
{
    storeProperty(keystoneBR_, point, &OutputRoutingManager::keystoneBRChanged, keys::keystoneBR);
    syncRender();
}

void OutputRoutingManager::setShowColorMatte(bool show)
{
    storeProperty(showColorMatte_, show, &OutputRoutingManager::showColorMatteChanged, keys::showColorMatte);
}

void OutputRoutingManager::setVideoWallGravity(model::VideoWallGravity gravity)
{
    storeProperty(videoWallGravity_, gravity, &OutputRoutingManager::videoWallGravityChanged, keys::videoWallGravity);
    syncRender();
}

void OutputRoutingManager::setVideoWallCustomScaleX(double scale)
{
    storeProperty(videoWallCustomScaleX_, scale, &OutputRoutingManager::videoWallCustomScaleXChanged,
                  keys::videoWallCustomScaleX);
    syncRender();
}

void OutputRoutingManager::setVideoWallCustomScaleY(double scale)
{
    storeProperty(videoWallCustomScaleY_, scale, &OutputRoutingManager::videoWallCustomScaleYChanged,
                  keys::videoWallCustomScaleY);
    syncRender();
}

// Only stored and signalled; nothing is sent to the host.
void OutputRoutingManager::setDecklinkFormatPreset(const QString& preset)
{
    storeProperty(decklinkFormatPreset_, preset, &OutputRoutingManager::decklinkFormatPresetChanged,
                  keys::decklinkFormatPreset);
}

// Not stored. After the change the host is asked to apply its tone generator settings again.
void OutputRoutingManager::setSelectedScreenIndex(qint64 index)
{
    assignProperty(selectedScreenIndex_, index, &OutputRoutingManager::selectedScreenIndexChanged);
    reapplyToneGenerator();
}

void OutputRoutingManager::setOutputRotation(double degrees)
{
    storeProperty(outputRotation_, degrees, &OutputRoutingManager::outputRotationChanged, keys::outputRotation);
}

// The in-memory list and its signal change first. If any preset fails to encode, the error is
// shown and nothing is written for that call.
void OutputRoutingManager::setOutputPresets(std::vector<model::OutputPreset> presets)
{
    assignProperty(outputPresets_, std::move(presets), &OutputRoutingManager::outputPresetsChanged);
    QJsonArray list;
    for (const model::OutputPreset& preset : outputPresets_) {
        const model::Result<QJsonValue> entry = preset.toJson();
        if (!entry) {
            showPresetError(kMessagePrefix + u"Error encoding customOutputPresets to UserDefaults: "_s + entry.error(),
                            true);
            return;
        }
        list.append(*entry);
    }
    // The whole list is written as one compact JSON array through setData, not the Soon form used
    // for corners and displays.
    if (const model::Result<void> written =
            defaults().setData(keys::customOutputPresets, QJsonDocument(list).toJson(QJsonDocument::Compact));
        !written)
        qCWarning(render(), "%scustomOutputPresets could not be stored: %s", qUtf8Printable(kMessagePrefix),
                  qUtf8Printable(written.error()));
}

// ---- canvas layout ----

void OutputRoutingManager::rebuildCanvasLayout(qint64 columns, qint64 rows)
{
    // Both sides are clamped again, since callers may pass raw values. An empty list only has its
    // size recomputed: no displays are ever created from nothing here.
    columns = clampGridSide(columns);
    rows = clampGridSide(rows);
    const qint64 cells = columns * rows;
    if (canvasDisplays_.isEmpty()) {
        recomputeEffectiveCanvasSize();
        return;
    }
    const model::ResolutionSize tile = tileSize(canvasResolutionPreset_, customCanvasWidth_, customCanvasHeight_);
    // Each append replaces the list, selects the new display and, outside a restore, runs a
    // distribution layout; the grid loop below then overwrites the slices.
    while (canvasDisplays_.size() < cells)
        appendCanvasDisplay();
    // The size >= 2 check means the loop never removes the last display. For example, cells 1 and
    // three displays: two removals leave one.
    if (canvasDisplays_.size() > cells && canvasDisplays_.size() >= 2) {
        QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
        while (displays.size() > cells && displays.size() >= 2) {
            displays.removeLast();
            // The new size is the index of the element just removed, e.g. 4 displays → removal of
            // index 3; bindings at or past that index are adjusted by bindingAfterRemoval.
            shiftBindingsForRemoval(displays.size());
        }
        replaceDisplays(std::move(displays));
    }
    const CanvasLayoutStrategy& strategy = layoutStrategyFor(canvasDistributionMode_);
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    for (qint64 row = 0; row < rows; ++row) {
        for (qint64 column = 0; column < columns; ++column) {
            // Row-major index: with 3 columns, row 1, column 2 gives k = 5; cells past the end of
            // the list are skipped.
            const qint64 k = row * columns + column;
            if (k >= displays.size())
                continue;
            model::CanvasDisplayConfig& display = displays[static_cast<qsizetype>(k)];
            const CanvasSlice slice = strategy.sliceRect(column, row, columns, rows);
            display.sliceOriginX = slice.x;
            display.sliceOriginY = slice.y;
            display.sliceWidth = slice.width;
            display.sliceHeight = slice.height;
            // Displays bound to a physical display keep their resolution text; only unbound ones
            // take the tile size.
            if (!display.boundPhysicalDisplayID)
                display.resolution = resolutionText(tile.width, tile.height);
        }
    }
    replaceDisplays(std::move(displays));
    assignDefaultOutputNames();
    // Effective size is grid × tile: a 4 × 2 grid of 1920 × 1080 tiles gives 7680 × 2160.
    setEffectiveCanvasWidth(columns * tile.width);
    setEffectiveCanvasHeight(rows * tile.height);
    reportNewCanvasSize();
}

// Derived by effectiveCanvasSize from the current list, mode, grid sides and tile, then pushed to
// the host and reported.
void OutputRoutingManager::recomputeEffectiveCanvasSize()
{
    const model::ResolutionSize tile = tileSize(canvasResolutionPreset_, customCanvasWidth_, customCanvasHeight_);
    const model::ResolutionSize size =
        effectiveCanvasSize(canvasDisplays_, canvasDistributionMode_, canvasGridColumns_, canvasGridRows_, tile);
    setEffectiveCanvasWidth(size.width);
    setEffectiveCanvasHeight(size.height);
    reportNewCanvasSize();
}

void OutputRoutingManager::applyDistributionLayout()
{
    // Names are assigned even when the list is empty, before the early return.
    assignDefaultOutputNames();
    if (canvasDisplays_.isEmpty())
        return;
    // Indices 0 to n − 1, so the strategy lays out every display.
    QList<qsizetype> indices;
    indices.reserve(canvasDisplays_.size());
    for (qsizetype index = 0; index < canvasDisplays_.size(); ++index)
        indices << index;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    const std::optional<CanvasLayoutSize> size =
        layoutStrategyFor(canvasDistributionMode_).applyLayout(indices, displays, enableEdgeBlending_);
    // The list is replaced even when the strategy left it unchanged, so a signal and a save always
    // follow.
    replaceDisplays(std::move(displays));
    // With no size from the strategy, the effective size keeps its current value; with no height,
    // only the width is updated.
    if (!size)
        return;
    setEffectiveCanvasWidth(size->width);
    if (size->height)
        setEffectiveCanvasHeight(*size->height);
    reportNewCanvasSize();
}

void OutputRoutingManager::assignDefaultOutputNames()
{
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    // Replaced only when the helper reports a change.
    if (output::assignDefaultOutputNames(displays))
        replaceDisplays(std::move(displays));
}

void OutputRoutingManager::appendCanvasDisplay()
{
    // The position is 1-based: with two displays, the new one is "Output 3" with role "OUT 3".
    const QString position = QString::number(canvasDisplays_.size() + 1);
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = QStringLiteral("Output ") + position;
    // Resolution comes from the current effective canvas size, not the tile size; the grid rebuild
    // later resets it for unbound displays.
    display.resolution = resolutionText(effectiveCanvasWidth_, effectiveCanvasHeight_);
    const std::shared_ptr<OutputHost> hub = host();
    display.colorSpace = hub && hub->enable10BitRendering() ? kDisplayP3TenBit : kDisplayP3;
    display.roleLabel = QStringLiteral("OUT ") + position;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    displays << display;
    replaceDisplays(std::move(displays));
    // Selecting the new display also makes the host reapply its tone generator settings.
    setSelectedScreenIndex(canvasDisplays_.size() - 1);
    if (!isRestoringProject_)
        applyDistributionLayout();
}

void OutputRoutingManager::shiftBindingsForRemoval(qsizetype removedIndex)
{
    // The members move first and the snapshot follows with the shorter
    // list, so no reader ever sees a binding aimed at the output that took
    // the removed one's place.
    const auto shift = [&](std::optional<qint64>& binding, const QString& key, auto signal) {
        // When the binding does not move, nothing is written or signalled, and false is returned.
        const std::optional<qint64> moved = bindingAfterRemoval(binding, removedIndex);
        if (moved == binding)
            return false;
        storeProperty(binding, moved, signal, key);
        return true;
    };
    shift(syphonBoundOutputIndex_, keys::syphonBoundOutputIndex,
          &OutputRoutingManager::syphonBoundOutputIndexChanged);
    shift(deckLinkBoundOutputIndex_, keys::deckLinkBoundOutputIndex,
          &OutputRoutingManager::deckLinkBoundOutputIndexChanged);
    // The host's NDI output is switched off only when this removal actually cleared the NDI
    // binding.
    if (shift(ndiBoundOutputIndex_, keys::ndiBoundOutputIndex, &OutputRoutingManager::ndiBoundOutputIndexChanged)
        && !ndiBoundOutputIndex_) {
        if (const std::shared_ptr<OutputHost> hub = host())
            hub->setNDIOutputEnabled(false);
    }
}

void OutputRoutingManager::removeSelectedDisplay()
{
    // planDisplayRemoval gives both the index to remove and the selection afterwards; nullopt
    // means nothing is removed.
    const std::optional<DisplayRemoval> removal = planDisplayRemoval(selectedScreenIndex_, canvasDisplays_.size());
    if (!removal)
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    displays.removeAt(removal->removedIndex);
    shiftBindingsForRemoval(removal->removedIndex);
    replaceDisplays(std::move(displays));
    setSelectedScreenIndex(removal->selectionAfter);
    // The remaining displays are laid out again so their slices cover the canvas without the
    // removed one.
    applyDistributionLayout();
}

void OutputRoutingManager::resetRouting()
{
    // Each binding reset removes its stored key, and the NDI reset also disables the host's NDI
    // output; the size is then recomputed from the empty list.
    replaceDisplays({});
    setSyphonBoundOutputIndex(std::nullopt);
    setDeckLinkBoundOutputIndex(std::nullopt);
    setNdiBoundOutputIndex(std::nullopt);
    setSelectedScreenIndex(0);
    recomputeEffectiveCanvasSize();
}

// ---- physical displays ----

void OutputRoutingManager::autoAssignPhysicalDisplays()
{
    // The injected provider when given, else the shared Qt provider. Screens are read before the
    // emptiness check.
    const ScreenProvider& provider = options_.screens ? *options_.screens : defaultScreenProvider();
    const QList<ConnectedScreen> screens = connectedScreens(provider);
    if (canvasDisplays_.isEmpty())
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    if (output::autoAssignPhysicalDisplays(displays, screens))
        replaceDisplays(std::move(displays));
    // The size is reported even when the assignment changed nothing.
    reportNewCanvasSize();
}

void OutputRoutingManager::refreshConnectedDisplays()
{
    const ScreenProvider& provider = options_.screens ? *options_.screens : defaultScreenProvider();
    const QList<ConnectedScreen> screens = connectedScreens(provider);
    // nullopt means the connected screens need no change to the list, so no layout or report
    // follows.
    std::optional<QList<model::CanvasDisplayConfig>> displays = displaysForConnectedScreens(canvasDisplays_, screens);
    if (!displays)
        return;
    replaceDisplays(std::move(*displays));
    // selectionAfterRefresh may leave the selection as it is, based on the number of connected
    // screens.
    if (const std::optional<qint64> selection = selectionAfterRefresh(selectedScreenIndex_, screens.size()))
        setSelectedScreenIndex(*selection);
    applyDistributionLayout();
    reportNewCanvasSize();
}

// ---- keystone ----

void OutputRoutingManager::resetKeystone()
{
    // The global corners return to the unit square, TL (0,0), TR (1,0), BR (1,1), BL (0,1); each
    // setter stores its point and syncs the render.
    setKeystoneTL(QPointF(0.0, 0.0));
    setKeystoneTR(QPointF(1.0, 0.0));
    setKeystoneBR(QPointF(1.0, 1.0));
    setKeystoneBL(QPointF(0.0, 1.0));
    if (!canvasDisplays_.isEmpty()) {
        QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
        for (model::CanvasDisplayConfig& display : displays)
            setKeystoneQuad(display, KeystoneQuad{});
        replaceDisplays(std::move(displays));
    }
    // A single changed() after all the corner and display updates.
    Q_EMIT changed();
    syncRender();
}

QPointF OutputRoutingManager::keystoneCorner(qint64 outputIndex, WarpCorner corner) const
{
    // When keystoneOutputIndex gives an index into the list, that display's own corner is
    // returned; otherwise the global corner.
    if (const std::optional<qsizetype> index = keystoneOutputIndex(outputIndex, canvasDisplays_.size()))
        return canvasDisplays_[*index].keystoneCorner(corner);
    switch (corner) {
    case KeystoneCorner::topLeft:
        return keystoneTL_;
    case KeystoneCorner::topRight:
        return keystoneTR_;
    case KeystoneCorner::bottomLeft:
        return keystoneBL_;
    case KeystoneCorner::bottomRight:
        return keystoneBR_;
    }
    return {};
}

void OutputRoutingManager::setKeystoneCorner(qint64 outputIndex, WarpCorner corner, double x, double y)
{
    // The same dispatch as keystoneCorner: a valid index edits that display's corner and emits
    // changed(), and any other index sets the global corner through its setter.
    if (const std::optional<qsizetype> index = keystoneOutputIndex(outputIndex, canvasDisplays_.size())) {
        QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
        output::setKeystoneCorner(displays[*index], corner, QPointF(x, y));
        replaceDisplays(std::move(displays));
        Q_EMIT changed();
    } else {
        setGlobalCorner(corner, QPointF(x, y));
    }
    syncRender();
}

}  // namespace tv::output
