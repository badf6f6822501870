// The Canvas tab's rules and its calls into the editing model and routing.

#include "ui/compositor/inspector/CanvasPropertiesViewModel.h"

#include "compositor/StageCompositorViewModel.h"
#include "output/OutputRoutingManager.h"
#include "platform/MainThread.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace tv::ui {

namespace {

struct AspectLabelRow {
    double target;
    double tolerance;
    const char* label;
};

// Tried in order; the first within its tolerance names the canvas.
constexpr std::array<AspectLabelRow, 8> kAspectLabels{{
    {16.0 / 9.0, 0.02, "16:9"},
    {1.6, 0.02, "16:10"},
    {4.0 / 3.0, 0.02, "4:3"},
    {7.0 / 3.0, 0.05, "21:9"},
    {0.5625, 0.02, "9:16"},
    {1.0, 0.02, "1:1"},
    {32.0 / 9.0, 0.05, "32:9"},
    {16.0 / 3.0, 0.05, "48:9"},
}};

// Width over height, with each side raised to at least 1, so a zero-sized canvas gives a finite
// ratio instead of dividing by zero. A 0 × 0 canvas gives 1.0 and is labeled "1:1".
double canvasRatio(const CanvasGeometry& canvas)
{
    return static_cast<double>(std::max<qint64>(canvas.width, 1)) /
           static_cast<double>(std::max<qint64>(canvas.height, 1));
}

// Splits a whole-canvas length into one tile's share, with the count raised to at least 1. 3840
// over 2 columns gives 1920; 1001 over 2 gives 500.5, which rounds to 501.
qint64 perTile(double whole, qint64 count)
{
    return roundHalfAwayFromZero(whole / static_cast<double>(std::max<qint64>(count, 1)));
}

}  // namespace

QString canvasAspectLabel(qint64 width, qint64 height)
{
    const double ratio = canvasRatio(CanvasGeometry{width, height, 1, 1});
    // 1920 × 1080 gives 1.778 and stops at "16:9". 2560 × 1080 gives 2.370, within 0.05 of 21:9's
    // 2.333, so it is labeled "21:9".
    for (const auto& row : kAspectLabels) {
        if (std::abs(ratio - row.target) < row.tolerance)
            return QString::fromLatin1(row.label);
    }
    // When no row matches, the ratio is printed instead: 1000 × 700 is 1.4286, 0.095 away from
    // 4:3, and prints as "1.43:1".
    return QString::asprintf("%.2f:1", ratio);
}

qint64 roundHalfAwayFromZero(double value)
{
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);  // halves away from zero
    // The bounds are 2^63. A double at or beyond them does not fit a qint64 and its cast would be
    // undefined, so the result clamps to the qint64 limits instead.
    if (rounded >= 9.2233720368547758e18)
        return std::numeric_limits<qint64>::max();
    if (rounded <= -9.2233720368547758e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(rounded);
}

qint64 steppedGridCount(qint64 current, int direction)
{
    // At or above kCanvasGridStepperMaximum, "+" keeps the count, so 8 stays 8 and a 12-column
    // wall set elsewhere is never lowered. Below it, a count of 0 or less steps up to 1.
    if (direction > 0)
        return current >= kCanvasGridStepperMaximum ? current : std::max<qint64>(current + 1, 1);
    // "-" floors at 1: 5 gives 4 and 1 stays 1. A direction of 0 returns the count unchanged,
    // which the steppers treat as a no-op.
    if (direction < 0)
        return std::max<qint64>(current - 1, 1);
    return current;
}

std::optional<CanvasSizeRequest> canvasFieldRequest(const CanvasGeometry& canvas, CanvasSizeField field, double value,
                                                    bool aspectLocked)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // Typed fractions are dropped toward zero, so 1999.9 becomes 1999.
    const double typed = std::trunc(value);
    if (!aspectLocked) {
        if (field == CanvasSizeField::width)
            return CanvasSizeRequest{CanvasSizeRequest::Kind::width, perTile(typed, canvas.columns), 0};
        return CanvasSizeRequest{CanvasSizeRequest::Kind::height, 0, perTile(typed, canvas.rows)};
    }
    // Locked, the other side follows the current ratio and both sides are sent together. On a 1920
    // × 1080 canvas with 2 columns and 1 row, typing width 2000 gives height round(2000 / 1.778) =
    // 1125, sent per tile as 1000 × 1125.
    const double ratio = canvasRatio(canvas);
    const double width = field == CanvasSizeField::width ? typed : static_cast<double>(roundHalfAwayFromZero(typed * ratio));
    const double height = field == CanvasSizeField::height ? typed : static_cast<double>(roundHalfAwayFromZero(typed / ratio));
    return CanvasSizeRequest{CanvasSizeRequest::Kind::size, perTile(width, canvas.columns), perTile(height, canvas.rows)};
}

std::optional<CanvasSizeRequest> canvasChipRequest(const CanvasGeometry& canvas, double ratio)
{
    // A zero, negative, NaN or infinite ratio makes no request.
    if (!std::isfinite(ratio) || ratio <= 0)
        return std::nullopt;
    const double width = static_cast<double>(std::max<qint64>(canvas.width, 1));
    // A 1920-wide canvas with the 4:3 chip gets height 1440, which a 2 × 1 wall receives as 960 ×
    // 1440.
    const double height = static_cast<double>(roundHalfAwayFromZero(width / ratio));
    return CanvasSizeRequest{CanvasSizeRequest::Kind::size, perTile(width, canvas.columns), perTile(height, canvas.rows)};
}

QString distributionModeText(model::CanvasDistributionMode mode)
{
    switch (mode) {
    case model::CanvasDistributionMode::videoWall:
        return QStringLiteral("Split / Tile (Video Wall)");
    case model::CanvasDistributionMode::independentMatrix:
        return QStringLiteral("Independent Matrix");
    }
    return {};
}

CanvasPropertiesViewModel::CanvasPropertiesViewModel(compositor::StageCompositorViewModel* model,
                                                     output::OutputRoutingManager* routing)
    : model_(model), routing_(routing)
{
}

compositor::StageCompositorViewModel* CanvasPropertiesViewModel::model() const { return model_; }

output::OutputRoutingManager* CanvasPropertiesViewModel::routing() const { return routing_; }

// Reads the size from the model and the grid from the routing on every call. A null pointer leaves
// CanvasGeometry's defaults of 1, and each value read is raised to at least 1.
CanvasGeometry CanvasPropertiesViewModel::geometry() const
{
    CanvasGeometry canvas;
    if (model_) {
        canvas.width = std::max(model_->canvasWidth(), 1);
        canvas.height = std::max(model_->canvasHeight(), 1);
    }
    if (routing_) {
        canvas.columns = std::max<qint64>(routing_->canvasGridColumns(), 1);
        canvas.rows = std::max<qint64>(routing_->canvasGridRows(), 1);
    }
    return canvas;
}

CanvasPropertiesState CanvasPropertiesViewModel::state() const
{
    platform::requireMainThread("CanvasPropertiesViewModel::state");
    CanvasPropertiesState state;
    state.canvas = geometry();
    state.aspectLocked = aspectLocked_;
    // Without routing, preset, display count and distribution keep CanvasPropertiesState's
    // defaults.
    if (routing_) {
        state.preset = routing_->canvasResolutionPreset();
        state.displayCount = routing_->canvasDisplays().size();
        state.distribution = routing_->canvasDistributionMode();
    }
    state.sizeLine = QStringLiteral("%1 × %2 px").arg(state.canvas.width).arg(state.canvas.height);
    state.summaryLine = canvasAspectLabel(state.canvas.width, state.canvas.height) + QStringLiteral(" • ") +
                        model::shortTitle(state.preset);
    return state;
}

void CanvasPropertiesViewModel::choosePreset(model::CanvasResolutionPreset preset)
{
    if (model_)
        model_->setCanvasResolutionPreset(preset);
}

void CanvasPropertiesViewModel::send(const CanvasSizeRequest& request)
{
    if (!model_)
        return;
    switch (request.kind) {
    case CanvasSizeRequest::Kind::width:
        model_->setCustomCanvasWidth(request.width);
        break;
    case CanvasSizeRequest::Kind::height:
        model_->setCustomCanvasHeight(request.height);
        break;
    case CanvasSizeRequest::Kind::size:
        model_->setCustomCanvasSize(request.width, request.height);
        break;
    }
}

void CanvasPropertiesViewModel::commitField(CanvasSizeField field, double value)
{
    // Geometry and the lock are read at commit time, so the request reflects the canvas as it
    // stands when the field is committed.
    if (const auto request = canvasFieldRequest(geometry(), field, value, aspectLocked_))
        send(*request);
}

void CanvasPropertiesViewModel::applyRatio(double ratio)
{
    if (const auto request = canvasChipRequest(geometry(), ratio))
        send(*request);
}

void CanvasPropertiesViewModel::rebuildGrid()
{
    // Both counts are read back from the routing after its setter, so the rebuild uses whatever
    // the routing stored.
    routing_->rebuildCanvasLayout(routing_->canvasGridColumns(), routing_->canvasGridRows());
}

void CanvasPropertiesViewModel::stepColumns(int direction)
{
    if (!routing_)
        return;
    const qint64 current = routing_->canvasGridColumns();
    const qint64 next = steppedGridCount(current, direction);
    // An unchanged count skips both the setter and the layout rebuild.
    if (next == current)
        return;
    // The count is set before rebuildGrid because the rebuild reads it back from the routing.
    routing_->setCanvasGridColumns(next);
    rebuildGrid();
}

void CanvasPropertiesViewModel::stepRows(int direction)
{
    if (!routing_)
        return;
    const qint64 current = routing_->canvasGridRows();
    const qint64 next = steppedGridCount(current, direction);
    if (next == current)
        return;
    routing_->setCanvasGridRows(next);
    rebuildGrid();
}

namespace {

// The composition is read once; a clip removed before its turn is skipped
// by the model's own lookup.
std::vector<QUuid> everyLayerID(const compositor::StageCompositorViewModel& model)
{
    // Ids are collected with tracks in timeline order and layers in each track's order, which is
    // the order fitAll and fillAll edit them in.
    std::vector<QUuid> ids;
    for (const auto& track : model.timeline().tracks) {
        for (const auto& layer : track.layers)
            ids.push_back(layer.id);
    }
    return ids;
}

}  // namespace

void CanvasPropertiesViewModel::fitAll()
{
    if (!model_)
        return;
    compositor::StageCompositorViewModel* model = model_;
    // Each clip its own "Fit Layer to Canvas" step: an edit copies only the
    // clip it changes, so a step per clip stays cheap on a large composition.
    for (const auto& id : everyLayerID(*model))
        model->fitToCanvas(compositor::SizingStep::perLayer, id);
}

void CanvasPropertiesViewModel::fillAll()
{
    if (!model_)
        return;
    compositor::StageCompositorViewModel* model = model_;
    // The same per-clip walk as fitAll, calling fillToCanvas for each collected id.
    for (const auto& id : everyLayerID(*model))
        model->fillToCanvas(id);
}

}  // namespace tv::ui
