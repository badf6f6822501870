#pragma once
// OutputStripView: the strip of output chips along the bottom of the patch
// bay, painted as one widget over OutputListLayout. A click on a chip
// selects its output, its delete circle removes that output (selected
// first, so the routing removes exactly it), the dashed tile appends one.
// Every hit area has its own tooltip. Redraws when the outputs, the
// selection or the theme change. Main thread only.

#include "ui/patchbay/OutputListLayout.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QStringList>
#include <QWidget>

#include <optional>

namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

class OutputPatchBayViewModel;
class OutputPatcher;

class OutputStripView final : public QWidget {
    Q_OBJECT

public:
    OutputStripView(OutputPatchBayViewModel& viewModel, OutputPatcher& patcher, QWidget* parent = nullptr);

    [[nodiscard]] OutputListLayout currentLayout() const;
    // What a hit area is called, for tooltips and assistive tools.
    [[nodiscard]] QString hitName(const OutputListHit& hit) const;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

    // The model changed: lays out again and repaints what now looks
    // different (a chip whose texts or selection moved), nothing when
    // nothing does.
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Resolution, destination and, for an output that goes nowhere, the
    // short warning, one per line.
    [[nodiscard]] QString chipSubtitle(const output::OutputRoutingManager& routing, qint64 index) const;

    OutputPatchBayViewModel& viewModel_;
    OutputPatcher& patcher_;
    OutputListHit pressed_;
    // What the chips showed at the last refresh.
    struct Shown {
        PatchBayColors colors;
        std::optional<qint64> selected;
        QStringList subtitles;
        QSize size;
        friend bool operator==(const Shown&, const Shown&) = default;
    };
    std::optional<Shown> shown_;
};

}  // namespace tv::ui
