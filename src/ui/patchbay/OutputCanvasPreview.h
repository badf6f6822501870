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
// be gone by then) and until then shows the handle where it was let go,
// repainting only the handle and the readout: the store's refresh redraws
// the warped picture once. The pattern follows the stored corners only. The
// checkerboard is rendered once per tile size. What depends only on the
// tile, the corners, the output's colour and the grid switch (the black
// ground, the warped pattern, the grid, the outlines) is drawn once into a
// layer that every other repaint copies; the rounded panel's corners and
// border come from a small overlay, drawn once per theme, whose corners
// are copied and whose straight edges are stretched. Both stand in for
// drawing through a rounded clip and for long antialiased strokes on every
// repaint: on the software rasteriser those hand their spans to worker
// threads and the main thread waits for them, which on a busy machine took
// most of a frame. Main thread only.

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
    // The band along the tile's top that the readout takes.
    [[nodiscard]] QRectF readoutBand() const;
    void paintPlaceholder(QPainter& painter);
    void paintTile(QPainter& painter, qint64 index, const QRectF& tile);
    void paintHandles(QPainter& painter);
    void placeResetButton();
    const QImage& checkerboard(QSize size);
    // What a repaint copies: see the class comment.
    struct LayerKey {
        QSize size;
        qreal pixelRatio = 1;
        QRectF tile;
        QTransform warp;
        QColor outline;
        bool keystone = false;
        bool grid = false;
        friend bool operator==(const LayerKey&, const LayerKey&) = default;
    };
    struct FrameKey {
        QSize size;
        qreal pixelRatio = 1;
        QColor border;
        QColor outside;
        friend bool operator==(const FrameKey&, const FrameKey&) = default;
    };
    const QImage& tileLayer(const LayerKey& key);
    void paintRedFrame(QPainter& painter, const LayerKey& key);
    [[nodiscard]] QSize frameOverlaySize() const;
    const QImage& frame(const FrameKey& key);
    void paintFrame(QPainter& painter, const QImage& overlay) const;
    [[nodiscard]] QColor outsideColor() const;

    OutputPatchBayViewModel& viewModel_;
    QPointer<output::OutputRoutingManager> routing_;
    Switches switches_;
    std::optional<Drag> drag_;
    // A released corner on its way to the routing (normalised), shown in
    // place of the stored one until the queued commit has run.
    struct Committing {
        qint64 index = 0;
        Corner corner = Corner::topLeft;
        QPointF point;
    };
    std::optional<Committing> committing_;
    std::optional<DraggedCorner> lastDraggedCorner_;
    bool tileShown_ = false;
    QImage checkerboard_;   // the pattern at the tile's size
    QImage layer_;          // drawn for layerKey_
    std::optional<LayerKey> layerKey_;
    QImage redFrame_;       // the red frame around redFrameTile_
    QRectF redFrameTile_;
    QImage frame_;          // drawn for frameKey_
    std::optional<FrameKey> frameKey_;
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
