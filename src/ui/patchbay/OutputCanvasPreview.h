#pragma once
// OutputCanvasPreview: the live canvas panel's picture of the selected
// output, one widget: a grey checkerboard warped by the output's stored
// keystone corners, the optional alignment grid, the output's outline in
// its colour, the unwarped frame in red, the blend bands, the name tag
// and, while keystone is on, four diamond handles with a readout of the
// last dragged corner and "Reset All Corners". With no output selected it
// shows a placeholder.
//
// A handle is dragged by press, move and release; a move repaints only
// the handle's old and new places; the release commits the corner on the
// next turn of the main loop (through a guarded pointer: the routing may
// be gone by then). The pattern follows the stored corners only. The
// checkerboard is rendered once per tile size and warped once per corner
// change. Main thread only.

#include "model/CanvasDisplayConfig.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

class OutputPatchBayViewModel;
class PatchBayPill;

// A grey checkerboard of `cellsAcross` cells per row filling `size`.
[[nodiscard]] QImage renderCheckerboard(QSize size, int cellsAcross);

class OutputCanvasPreview final : public QWidget {
    Q_OBJECT

public:
    using Corner = model::CanvasDisplayConfig::KeystoneCorner;

    struct Switches {
        bool showSliceLabels = true;
        bool showBlendOverlaps = true;
        bool showAlignmentGrid = false;
        bool snapKeystoneToGrid = false;
    };

    struct DraggedCorner {
        Corner corner = Corner::topLeft;
        QPointF pixelPoint;  // output pixels
    };

    static constexpr double kHandleSide = 14;
    static constexpr double kHandleHitDiameter = 46;
    static constexpr int kCellsAcross = 10;

    explicit OutputCanvasPreview(OutputPatchBayViewModel& viewModel, QWidget* parent = nullptr);

    void setSwitches(const Switches& switches);
    [[nodiscard]] const Switches& switches() const { return switches_; }
    // The tile: the output's aspect ratio fitted into the widget.
    [[nodiscard]] QRectF tileRect() const;
    // A handle's centre in widget coordinates (with a drag in progress).
    [[nodiscard]] QPointF handleCentre(Corner corner) const;
    [[nodiscard]] const std::optional<DraggedCorner>& lastDraggedCorner() const { return lastDraggedCorner_; }
    [[nodiscard]] QString readoutText() const;
    [[nodiscard]] PatchBayPill* resetButton() const { return reset_; }

    // The model changed: repaints and re-places the reset button.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Drag {
        Corner corner;
        QPointF pressAt;
        QPointF translation;
        bool started = false;
    };

    [[nodiscard]] std::optional<qint64> shownIndex() const;
    [[nodiscard]] bool handlesShown() const;
    [[nodiscard]] QRectF handleRepaintRect(QPointF centre) const;
    void paintPlaceholder(QPainter& painter);
    void paintTile(QPainter& painter, qint64 index, const QRectF& tile);
    void paintHandles(QPainter& painter);
    void placeResetButton();
    const QImage& checkerboard(QSize size);
    const QImage& warpedCheckerboard(QSize size, const QTransform& warp);

    OutputPatchBayViewModel& viewModel_;
    QPointer<output::OutputRoutingManager> routing_;
    Switches switches_;
    std::optional<Drag> drag_;
    std::optional<DraggedCorner> lastDraggedCorner_;
    bool tileShown_ = false;
    QImage checkerboard_;   // the pattern at the tile's size
    QImage warped_;         // the pattern through warpedBy_
    QTransform warpedBy_;
    PatchBayPill* reset_;
    // What the last refresh found drawn; a refresh that finds the same
    // repaints nothing (a change of another output, of the SDI mode...).
    struct Shown {
        std::optional<qint64> index;
        std::optional<model::CanvasDisplayConfig> output;
        qint64 canvasWidth = 0;
        qint64 canvasHeight = 0;
        bool keystone = false;
        bool blending = false;
        PatchBayColors colors;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
};

}  // namespace tv::ui
