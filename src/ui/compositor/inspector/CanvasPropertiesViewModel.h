#pragma once
// CanvasPropertiesViewModel: what the compositor's Canvas tab shows and
// does. It reads the canvas from the editing model and the wall grid from
// the output routing into one plain state, and turns the tab's controls
// into the model's canvas calls (no undo step) and the bulk fit and fill
// (one step per clip). The tab's fields, chips and lock work on the whole
// canvas as shown; on a wall the model is given one tile's size, because
// the routing multiplies the custom size by the grid. Main thread only.

#include "model/CanvasDistributionMode.h"
#include "model/CanvasResolutionPreset.h"

#include <QColor>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

// The grid the wall steppers offer; the routing itself keeps up to 16.
inline constexpr qint64 kCanvasGridStepperMaximum = 8;

// "16:9", "21:9", ... for a canvas, else the ratio as "%.2f:1".
[[nodiscard]] QString canvasAspectLabel(qint64 width, qint64 height);
// Nearest integer, halves away from zero; saturates past 64 bits, NaN is 0.
[[nodiscard]] qint64 roundHalfAwayFromZero(double value);
// The count a stepper press gives: "+" stops at the stepper's maximum and
// never lowers a larger wall, "-" lowers by one down to 1.
[[nodiscard]] qint64 steppedGridCount(qint64 current, int direction);

// One of the custom-size calls of the editing model, in tile pixels.
struct CanvasSizeRequest {
    enum class Kind { width, height, size };
    Kind kind = Kind::size;
    qint64 width = 0;
    qint64 height = 0;
    friend bool operator==(const CanvasSizeRequest&, const CanvasSizeRequest&) = default;
};

// The whole canvas the tab shows and the grid it is tiled into.
struct CanvasGeometry {
    qint64 width = 1;
    qint64 height = 1;
    qint64 columns = 1;
    qint64 rows = 1;
};

enum class CanvasSizeField { width, height };

// A whole-canvas value typed into WIDTH or HEIGHT (already within the
// field's range) as the call that makes the canvas show it; none for a
// value that is no finite number.
[[nodiscard]] std::optional<CanvasSizeRequest> canvasFieldRequest(const CanvasGeometry& canvas, CanvasSizeField field, double value,
                                                   bool aspectLocked);
// A ratio chip: the width stays, the height follows the ratio.
[[nodiscard]] std::optional<CanvasSizeRequest> canvasChipRequest(const CanvasGeometry& canvas, double ratio);

struct CanvasQuickPreset {
    const char* label;
    model::CanvasResolutionPreset preset;
};
inline constexpr std::array<CanvasQuickPreset, 5> kCanvasQuickPresets{{
    {"1080p", model::CanvasResolutionPreset::r1920x1080},
    {"4K UHD", model::CanvasResolutionPreset::r3840x2160},
    {"1440p", model::CanvasResolutionPreset::r2560x1440},
    {"720p", model::CanvasResolutionPreset::r1280x720},
    {"Vertical", model::CanvasResolutionPreset::r1080x1920},
}};

struct CanvasRatioChip {
    const char* label;
    double ratio;
};
inline constexpr std::array<CanvasRatioChip, 6> kCanvasRatioChips{{
    {"16:9", 16.0 / 9.0},
    {"16:10", 1.6},
    {"4:3", 4.0 / 3.0},
    {"21:9", 7.0 / 3.0},
    {"9:16", 0.5625},
    {"1:1", 1.0},
}};

[[nodiscard]] QString distributionModeText(model::CanvasDistributionMode mode);

// Everything the tab draws, read afresh on each refresh.
struct CanvasPropertiesState {
    CanvasGeometry canvas;
    model::CanvasResolutionPreset preset = model::CanvasResolutionPreset::r1920x1080;
    qint64 displayCount = 1;
    model::CanvasDistributionMode distribution = model::CanvasDistributionMode::videoWall;
    bool aspectLocked = true;
    QString sizeLine;     // "1920 × 1080 px"
    QString summaryLine;  // "16:9 • 1080p HD"
};

class CanvasPropertiesViewModel {
public:
    // Non-owning; the routing may be null (no grid: 1 × 1, steppers inert).
    CanvasPropertiesViewModel(compositor::StageCompositorViewModel* model, output::OutputRoutingManager* routing);

    [[nodiscard]] CanvasPropertiesState state() const;
    [[nodiscard]] compositor::StageCompositorViewModel* model() const;
    [[nodiscard]] output::OutputRoutingManager* routing() const;

    [[nodiscard]] bool isAspectRatioLocked() const { return aspectLocked_; }
    void toggleAspectRatioLock() { aspectLocked_ = !aspectLocked_; }

    void choosePreset(model::CanvasResolutionPreset preset);
    void commitField(CanvasSizeField field, double value);
    void applyRatio(double ratio);
    void stepColumns(int direction);
    void stepRows(int direction);
    // Every clip of every track in order, each its own undo step ("Fit
    // Layer to Canvas", "Fill Layer to Canvas"); a clip that is locked or
    // already at its frame adds none.
    void fitAll();
    void fillAll();

private:
    [[nodiscard]] CanvasGeometry geometry() const;
    void send(const CanvasSizeRequest& request);
    void rebuildGrid();

    QPointer<compositor::StageCompositorViewModel> model_;
    QPointer<output::OutputRoutingManager> routing_;
    bool aspectLocked_ = true;
};

}  // namespace tv::ui
