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

#include <utility>

namespace tv::output {

namespace keys = routingKeys;
using namespace Qt::StringLiterals;
using diagnostics::AppLogger::render;

namespace {

const QString kDisplayP3 = QStringLiteral("Display P3");
const QString kDisplayP3TenBit = QStringLiteral("Display P3 (10-bit)");

QList<ConnectedScreen> connectedScreens(const ScreenProvider& provider)
{
    QList<ConnectedScreen> screens;
    for (const ScreenInfo& screen : provider.screens())
        screens << connectedScreen(screen);
    return screens;
}

const ScreenProvider& defaultScreenProvider()
{
    static const QtScreenProvider provider;
    return provider;
}

}  // namespace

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

std::optional<OutputRoutingManager::WarpCorner> warpCornerFromName(QStringView name)
{
    for (const KeystoneCorner corner : {KeystoneCorner::topLeft, KeystoneCorner::topRight, KeystoneCorner::bottomLeft,
                                        KeystoneCorner::bottomRight})
        if (name == warpCornerName(corner))
            return corner;
    return std::nullopt;
}

OutputRoutingManager::OutputRoutingManager(Options options, QObject* parent)
    : QObject(parent), options_(options)
{
    if (!options_.scheduler) {
        ownedScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        options_.scheduler = ownedScheduler_.get();
    }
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
    outputPresets_ =
        model::OutputPreset::readStoredList(defaults().dataValue(keys::customOutputPresets).value_or(QByteArray()));
    // The stored points' decoding messages go to the error log directly:
    // there is no hub yet.
    for (const QString& message : std::as_const(reading.messages))
        showPresetError(message, false);
    updateSnapshot();
}

OutputRoutingManager::~OutputRoutingManager() = default;

void OutputRoutingManager::setHost(std::weak_ptr<OutputHost> host)
{
    host_ = std::move(host);
}

std::shared_ptr<OutputHost> OutputRoutingManager::host() const
{
    return host_.lock();
}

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
    return snapshots_->current();
}

void OutputRoutingManager::updateSnapshot()
{
    auto next = std::make_shared<const OutputRoutingSnapshot>(OutputRoutingSnapshot{
        canvasDisplays_, syphonBoundOutputIndex_, deckLinkBoundOutputIndex_, ndiBoundOutputIndex_});
    snapshots_->publish(std::move(next));
}

// ---- persistence and follow-ups ----

void OutputRoutingManager::showPresetError(const QString& message, bool throughHost)
{
    qCCritical(render(), "%s", qUtf8Printable(message));
    if (throughHost && host()) {
        errors().report(message, diagnostics::ErrorSeverity::info, diagnostics::KnownErrorCategory::general);
        return;
    }
    errors().log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::general, kPresetErrorTitle,
                 message);
}

void OutputRoutingManager::writeInteger(const QString& key, qint64 value)
{
    if (const model::Result<void> written = defaults().setInteger(key, value); !written)
        qCWarning(render(), "%s%s could not be stored: %s", qUtf8Printable(kMessagePrefix), qUtf8Printable(key),
                  qUtf8Printable(written.error()));
}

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
    const quint64 generation = ++canvasDisplaysSaveGeneration_;
    options_.scheduler->schedule(kCanvasDisplaysSaveDelay, this, [this, generation] {
        if (generation == canvasDisplaysSaveGeneration_)
            saveCanvasDisplays();
    });
}

void OutputRoutingManager::saveCanvasDisplays()
{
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

void OutputRoutingManager::effectiveCanvasSizeDidChange()
{
    const std::shared_ptr<OutputHost> hub = host();
    if (!hub)
        return;
    hub->updatePatchBayTitle(effectiveCanvasWidth_, effectiveCanvasHeight_);
    hub->setStageCanvasSize(effectiveCanvasWidth_, effectiveCanvasHeight_);
}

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

void OutputRoutingManager::rebuildForCurrentGrid()
{
    if (!isRestoringProject_)
        rebuildCanvasLayout(canvasGridColumns_, canvasGridRows_);
}

void OutputRoutingManager::replaceDisplays(QList<model::CanvasDisplayConfig> displays)
{
    canvasDisplays_ = std::move(displays);
    Q_EMIT canvasDisplaysChanged();
    canvasDisplaysDidChange();
}

// ---- setters ----

void OutputRoutingManager::setSyphonBoundOutputIndex(std::optional<qint64> index)
{
    syphonBoundOutputIndex_ = index;
    Q_EMIT syphonBoundOutputIndexChanged();
    writeBinding(keys::syphonBoundOutputIndex, index);
    updateSnapshot();
}

void OutputRoutingManager::setDeckLinkBoundOutputIndex(std::optional<qint64> index)
{
    deckLinkBoundOutputIndex_ = index;
    Q_EMIT deckLinkBoundOutputIndexChanged();
    writeBinding(keys::deckLinkBoundOutputIndex, index);
    updateSnapshot();
}

void OutputRoutingManager::setNdiBoundOutputIndex(std::optional<qint64> index)
{
    ndiBoundOutputIndex_ = index;
    Q_EMIT ndiBoundOutputIndexChanged();
    writeBinding(keys::ndiBoundOutputIndex, index);
    updateSnapshot();
    if (const std::shared_ptr<OutputHost> hub = host())
        hub->setNDIOutputEnabled(index.has_value());
}

void OutputRoutingManager::setKeystoneEnabled(bool enabled)
{
    const bool previous = std::exchange(isKeystoneEnabled_, enabled);
    Q_EMIT isKeystoneEnabledChanged();
    writeBool(keys::isKeystoneEnabled, enabled);
    syncRender();
    if (previous == enabled)
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    if (enabled)
        output::restoreKeystoneCorners(displays, lastKeystoneValuesByID_);
    else
        output::stashKeystoneCorners(displays, lastKeystoneValuesByID_);
    if (displays != canvasDisplays_)
        replaceDisplays(std::move(displays));
}

void OutputRoutingManager::setCanvasResolutionPreset(model::CanvasResolutionPreset preset)
{
    canvasResolutionPreset_ = preset;
    Q_EMIT canvasResolutionPresetChanged();
    writeText(keys::canvasResolutionPreset, model::toString(preset));
    rebuildForCurrentGrid();
}

void OutputRoutingManager::setCustomCanvasWidth(qint64 width)
{
    customCanvasWidth_ = width;
    Q_EMIT customCanvasWidthChanged();
    writeInteger(keys::customCanvasWidth, width);
    if (canvasResolutionPreset_ == model::CanvasResolutionPreset::custom)
        rebuildForCurrentGrid();
}

void OutputRoutingManager::setCustomCanvasHeight(qint64 height)
{
    customCanvasHeight_ = height;
    Q_EMIT customCanvasHeightChanged();
    writeInteger(keys::customCanvasHeight, height);
    if (canvasResolutionPreset_ == model::CanvasResolutionPreset::custom)
        rebuildForCurrentGrid();
}

void OutputRoutingManager::setEffectiveCanvasWidth(qint64 width)
{
    effectiveCanvasWidth_ = width;
    Q_EMIT effectiveCanvasWidthChanged();
    effectiveCanvasSizeDidChange();
}

void OutputRoutingManager::setEffectiveCanvasHeight(qint64 height)
{
    effectiveCanvasHeight_ = height;
    Q_EMIT effectiveCanvasHeightChanged();
    effectiveCanvasSizeDidChange();
}

void OutputRoutingManager::setCanvasGridColumns(qint64 columns)
{
    canvasGridColumns_ = clampGridSide(columns);
    Q_EMIT canvasGridColumnsChanged();
    writeIntegerSoon(keys::canvasGridColumns, canvasGridColumns_);
    rebuildForCurrentGrid();
}

void OutputRoutingManager::setCanvasGridRows(qint64 rows)
{
    canvasGridRows_ = clampGridSide(rows);
    Q_EMIT canvasGridRowsChanged();
    writeIntegerSoon(keys::canvasGridRows, canvasGridRows_);
    rebuildForCurrentGrid();
}

void OutputRoutingManager::setEnableEdgeBlending(bool enabled)
{
    const bool previous = std::exchange(enableEdgeBlending_, enabled);
    Q_EMIT enableEdgeBlendingChanged();
    writeBool(keys::enableEdgeBlending, enabled);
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

void OutputRoutingManager::setEdgeBlendLeftWidth(qint64 pixels)
{
    edgeBlendLeftWidth_ = pixels;
    Q_EMIT edgeBlendLeftWidthChanged();
    writeInteger(keys::edgeBlendLeftWidth, pixels);
}

void OutputRoutingManager::setEdgeBlendRightWidth(qint64 pixels)
{
    edgeBlendRightWidth_ = pixels;
    Q_EMIT edgeBlendRightWidthChanged();
    writeInteger(keys::edgeBlendRightWidth, pixels);
}

void OutputRoutingManager::setEdgeBlendTopWidth(qint64 pixels)
{
    edgeBlendTopWidth_ = pixels;
    Q_EMIT edgeBlendTopWidthChanged();
    writeInteger(keys::edgeBlendTopWidth, pixels);
}

void OutputRoutingManager::setEdgeBlendBottomWidth(qint64 pixels)
{
    edgeBlendBottomWidth_ = pixels;
    Q_EMIT edgeBlendBottomWidthChanged();
    writeInteger(keys::edgeBlendBottomWidth, pixels);
}

void OutputRoutingManager::setEdgeBlendPower(double power)
{
    edgeBlendPower_ = power;
    Q_EMIT edgeBlendPowerChanged();
    writeReal(keys::edgeBlendPower, power);
}

void OutputRoutingManager::setWarpMode(model::WarpMode mode)
{
    warpMode_ = mode;
    Q_EMIT warpModeChanged();
    writeText(keys::warpMode, model::toString(mode));
}

void OutputRoutingManager::setCanvasDisplays(QList<model::CanvasDisplayConfig> displays)
{
    replaceDisplays(std::move(displays));
}

void OutputRoutingManager::setCanvasDistributionMode(model::CanvasDistributionMode mode)
{
    canvasDistributionMode_ = mode;
    Q_EMIT canvasDistributionModeChanged();
    writeText(keys::canvasDistributionMode, model::toString(mode));
    if (isRestoringProject_)
        return;
    // After the current turn, so that a view's batch of assignments settles
    // first; the scheduler drops the step when the manager has gone.
    options_.scheduler->schedule(std::chrono::nanoseconds(0), this, [this] { applyDistributionLayout(); });
}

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

void OutputRoutingManager::setKeystoneTL(QPointF point)
{
    keystoneTL_ = point;
    Q_EMIT keystoneTLChanged();
    saveStoredValue(keys::keystoneTL, point);
    syncRender();
}

void OutputRoutingManager::setKeystoneTR(QPointF point)
{
    keystoneTR_ = point;
    Q_EMIT keystoneTRChanged();
    saveStoredValue(keys::keystoneTR, point);
    syncRender();
}

void OutputRoutingManager::setKeystoneBL(QPointF point)
{
    keystoneBL_ = point;
    Q_EMIT keystoneBLChanged();
    saveStoredValue(keys::keystoneBL, point);
    syncRender();
}

void OutputRoutingManager::setKeystoneBR(QPointF point)
{
    keystoneBR_ = point;
    Q_EMIT keystoneBRChanged();
    saveStoredValue(keys::keystoneBR, point);
    syncRender();
}

void OutputRoutingManager::setShowColorMatte(bool show)
{
    showColorMatte_ = show;
    Q_EMIT showColorMatteChanged();
    writeBool(keys::showColorMatte, show);
}

void OutputRoutingManager::setVideoWallGravity(model::VideoWallGravity gravity)
{
    videoWallGravity_ = gravity;
    Q_EMIT videoWallGravityChanged();
    writeText(keys::videoWallGravity, model::toString(gravity));
    syncRender();
}

void OutputRoutingManager::setVideoWallCustomScaleX(double scale)
{
    videoWallCustomScaleX_ = scale;
    Q_EMIT videoWallCustomScaleXChanged();
    writeReal(keys::videoWallCustomScaleX, scale);
    syncRender();
}

void OutputRoutingManager::setVideoWallCustomScaleY(double scale)
{
    videoWallCustomScaleY_ = scale;
    Q_EMIT videoWallCustomScaleYChanged();
    writeReal(keys::videoWallCustomScaleY, scale);
    syncRender();
}

void OutputRoutingManager::setDecklinkFormatPreset(const QString& preset)
{
    decklinkFormatPreset_ = preset;
    Q_EMIT decklinkFormatPresetChanged();
    writeText(keys::decklinkFormatPreset, preset);
}

void OutputRoutingManager::setSelectedScreenIndex(qint64 index)
{
    selectedScreenIndex_ = index;
    Q_EMIT selectedScreenIndexChanged();
    reapplyToneGenerator();
}

void OutputRoutingManager::setOutputRotation(double degrees)
{
    outputRotation_ = degrees;
    Q_EMIT outputRotationChanged();
    writeReal(keys::outputRotation, degrees);
}

void OutputRoutingManager::setOutputPresets(std::vector<model::OutputPreset> presets)
{
    outputPresets_ = std::move(presets);
    Q_EMIT outputPresetsChanged();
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
    if (const model::Result<void> written =
            defaults().setData(keys::customOutputPresets, QJsonDocument(list).toJson(QJsonDocument::Compact));
        !written)
        qCWarning(render(), "%scustomOutputPresets could not be stored: %s", qUtf8Printable(kMessagePrefix),
                  qUtf8Printable(written.error()));
}

// ---- canvas layout ----

void OutputRoutingManager::rebuildCanvasLayout(qint64 columns, qint64 rows)
{
    columns = clampGridSide(columns);
    rows = clampGridSide(rows);
    const qint64 cells = columns * rows;
    if (canvasDisplays_.isEmpty()) {
        recomputeEffectiveCanvasSize();
        return;
    }
    const model::ResolutionSize tile = tileSize(canvasResolutionPreset_, customCanvasWidth_, customCanvasHeight_);
    while (canvasDisplays_.size() < cells)
        appendCanvasDisplay();
    if (canvasDisplays_.size() > cells && canvasDisplays_.size() >= 2) {
        QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
        while (displays.size() > cells && displays.size() >= 2) {
            displays.removeLast();
            shiftBindingsForRemoval(displays.size());
        }
        replaceDisplays(std::move(displays));
    }
    const CanvasLayoutStrategy& strategy = layoutStrategyFor(canvasDistributionMode_);
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    for (qint64 row = 0; row < rows; ++row) {
        for (qint64 column = 0; column < columns; ++column) {
            const qint64 k = row * columns + column;
            if (k >= displays.size())
                continue;
            model::CanvasDisplayConfig& display = displays[static_cast<qsizetype>(k)];
            const CanvasSlice slice = strategy.sliceRect(column, row, columns, rows);
            display.sliceOriginX = slice.x;
            display.sliceOriginY = slice.y;
            display.sliceWidth = slice.width;
            display.sliceHeight = slice.height;
            if (!display.boundPhysicalDisplayID)
                display.resolution = resolutionText(tile.width, tile.height);
        }
    }
    replaceDisplays(std::move(displays));
    assignDefaultOutputNames();
    setEffectiveCanvasWidth(columns * tile.width);
    setEffectiveCanvasHeight(rows * tile.height);
    reportNewCanvasSize();
}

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
    assignDefaultOutputNames();
    if (canvasDisplays_.isEmpty())
        return;
    QList<qsizetype> indices;
    indices.reserve(canvasDisplays_.size());
    for (qsizetype index = 0; index < canvasDisplays_.size(); ++index)
        indices << index;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    const std::optional<CanvasLayoutSize> size =
        layoutStrategyFor(canvasDistributionMode_).applyLayout(indices, displays, enableEdgeBlending_);
    replaceDisplays(std::move(displays));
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
    if (output::assignDefaultOutputNames(displays))
        replaceDisplays(std::move(displays));
}

void OutputRoutingManager::appendCanvasDisplay()
{
    const QString position = QString::number(canvasDisplays_.size() + 1);
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.name = QStringLiteral("Output ") + position;
    display.resolution = resolutionText(effectiveCanvasWidth_, effectiveCanvasHeight_);
    const std::shared_ptr<OutputHost> hub = host();
    display.colorSpace = hub && hub->enable10BitRendering() ? kDisplayP3TenBit : kDisplayP3;
    display.roleLabel = QStringLiteral("OUT ") + position;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    displays << display;
    replaceDisplays(std::move(displays));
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
        const std::optional<qint64> moved = bindingAfterRemoval(binding, removedIndex);
        if (moved == binding)
            return false;
        binding = moved;
        Q_EMIT(this->*signal)();
        writeBinding(key, moved);
        return true;
    };
    shift(syphonBoundOutputIndex_, keys::syphonBoundOutputIndex,
          &OutputRoutingManager::syphonBoundOutputIndexChanged);
    shift(deckLinkBoundOutputIndex_, keys::deckLinkBoundOutputIndex,
          &OutputRoutingManager::deckLinkBoundOutputIndexChanged);
    if (shift(ndiBoundOutputIndex_, keys::ndiBoundOutputIndex, &OutputRoutingManager::ndiBoundOutputIndexChanged)
        && !ndiBoundOutputIndex_) {
        if (const std::shared_ptr<OutputHost> hub = host())
            hub->setNDIOutputEnabled(false);
    }
}

void OutputRoutingManager::removeSelectedDisplay()
{
    const std::optional<DisplayRemoval> removal = planDisplayRemoval(selectedScreenIndex_, canvasDisplays_.size());
    if (!removal)
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    displays.removeAt(removal->removedIndex);
    shiftBindingsForRemoval(removal->removedIndex);
    replaceDisplays(std::move(displays));
    setSelectedScreenIndex(removal->selectionAfter);
    applyDistributionLayout();
}

void OutputRoutingManager::resetRouting()
{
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
    const ScreenProvider& provider = options_.screens ? *options_.screens : defaultScreenProvider();
    const QList<ConnectedScreen> screens = connectedScreens(provider);
    if (canvasDisplays_.isEmpty())
        return;
    QList<model::CanvasDisplayConfig> displays = canvasDisplays_;
    if (output::autoAssignPhysicalDisplays(displays, screens))
        replaceDisplays(std::move(displays));
    reportNewCanvasSize();
}

void OutputRoutingManager::refreshConnectedDisplays()
{
    const ScreenProvider& provider = options_.screens ? *options_.screens : defaultScreenProvider();
    const QList<ConnectedScreen> screens = connectedScreens(provider);
    std::optional<QList<model::CanvasDisplayConfig>> displays = displaysForConnectedScreens(canvasDisplays_, screens);
    if (!displays)
        return;
    replaceDisplays(std::move(*displays));
    if (const std::optional<qint64> selection = selectionAfterRefresh(selectedScreenIndex_, screens.size()))
        setSelectedScreenIndex(*selection);
    applyDistributionLayout();
    reportNewCanvasSize();
}

// ---- keystone ----

void OutputRoutingManager::resetKeystone()
{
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
    Q_EMIT changed();
    syncRender();
}

QPointF OutputRoutingManager::keystoneCorner(qint64 outputIndex, WarpCorner corner) const
{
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
