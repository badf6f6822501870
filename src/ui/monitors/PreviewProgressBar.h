#pragma once
// PreviewProgressBar: the 30-pt bar under the preview monitor: the cue's
// waveform (reduced to at most 300 peaks, rebuilt only when the width,
// height or envelope length changes), the track, the in-out span with its
// two markers and the preview playhead dot. A press or drag anywhere seeks
// the preview there. A playhead change repaints the dot alone. Main thread.

#include "model/PlaylistItem.h"
#include "ui/PanelServices.h"

#include <QPainterPath>
#include <QWidget>

#include <optional>

namespace tv::ui {

class PreviewProgressBar final : public QWidget {
    Q_OBJECT

public:
    // The preview monitor passes 0: a plain press already seeks.
    static constexpr int kScrubberMinimumDragDistance = 0;

    // `services` must outlive the bar; its hub is required.
    explicit PreviewProgressBar(const PanelServices& services, QWidget* parent = nullptr);

    void setItem(std::optional<model::PlaylistItem> item);
    [[nodiscard]] const std::optional<model::PlaylistItem>& item() const { return item_; }
    // Seeks the preview to the time at x (what a press or drag does).
    void seek(double x);
    // The peaks the waveform was built from last; rebuilt only on a change of size or length.
    [[nodiscard]] int waveformBuilds() const { return waveformBuilds_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void followPreviewTime();
    [[nodiscard]] QRectF dotRect() const;

    PanelServices services_;
    std::optional<model::PlaylistItem> item_;
    QPainterPath waveform_;
    QSize waveformSize_;
    size_t waveformLength_ = 0;
    int waveformBuilds_ = 0;
    QRectF lastDot_;
};

// PreviewTimecodeView: the preview playhead as "%02d:%02d:%02d" in 10-pt
// bold monospaced digits; "00:00:00" while no cue is selected.
class PreviewTimecodeView final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewTimecodeView(const PanelServices& services, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const;
    [[nodiscard]] QSize sizeHint() const override;
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelServices services_;
    QColor color_ = Qt::white;
};

}  // namespace tv::ui
