#pragma once
// CompositorViewState: what the stage compositor's views of one editor
// share and the show does not keep: the canvas zoom and pan, the height of
// each timeline row with its unfolded curve lanes, the timeline's zoom to
// fit and the two panel colours. One per editor, made where the editor's
// views are assembled and handed to each of them; it outlives those views
// and never the editor. What documents store and edit commands read (the
// selection, the timeline zoom, the row height, the unfolded lanes, the
// snapping flags) stays with the editor.
//
// Main thread only: the setters stop the process when called from another
// (platform::requireMainThread).

#include "model/RgbaColor.h"

#include <QObject>
#include <QSizeF>

#include <optional>

namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::model {
struct CompositionTrack;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::ui {

struct PanelServices;

class CompositorViewState final : public QObject {
    Q_OBJECT

public:
    // Bounds of the canvas zoom.
    static constexpr double kMinCanvasZoomScale = 0.5;
    static constexpr double kMaxCanvasZoomScale = 4.0;
    // Each unfolded curve lane adds this to its track's row.
    static constexpr double kCurveLaneHeight = 58.0;  // points
    static constexpr const char* kThemeBrightnessKey = "themeBrightness";

    struct Options {
        // Where the theme brightness is read; none: the standard store.
        platform::UserDefaults* defaults = nullptr;
    };

    // `editor` must outlive the state.
    CompositorViewState(compositor::StageCompositorViewModel& editor, Options options, QObject* parent = nullptr);
    ~CompositorViewState() override;

    [[nodiscard]] compositor::StageCompositorViewModel& editor() const { return editor_; }

    // ---- canvas zoom and pan ----
    [[nodiscard]] double canvasZoomScale() const { return canvasZoomScale_; }
    [[nodiscard]] QSizeF canvasPanOffset() const { return canvasPanOffset_; }
    // Values that are no numbers are no values: those setters change nothing.
    void setCanvasZoomScale(double value);  // within 0.5...4
    void setCanvasPanOffset(QSizeF offset);

    // ---- timeline rows ----
    // The editor's row height plus a lane for each unfolded curve of the
    // track's layer with the most lanes that apply to it.
    [[nodiscard]] double trackLaneHeight(const model::CompositionTrack& track) const;
    // The editor's timeline zoom that shows the whole composition in
    // `availableWidth` points; a width that is no number changes nothing.
    void zoomToFit(double availableWidth);

    // ---- panel colours ----
    [[nodiscard]] model::RgbaColor dividerColor() const;
    [[nodiscard]] model::RgbaColor primaryTextColor() const;

Q_SIGNALS:
    void canvasZoomScaleChanged();
    void canvasPanOffsetChanged();

private:
    [[nodiscard]] double themeBrightness() const;

    compositor::StageCompositorViewModel& editor_;
    Options options_;
    double canvasZoomScale_ = 1.0;
    QSizeF canvasPanOffset_{0.0, 0.0};  // QSizeF() would be (-1, -1)
    mutable std::optional<double> themeBrightness_;  // read once, at first use
};

// The view state `services` gives for `editor`; null without an editor or
// when the services give none.
[[nodiscard]] CompositorViewState* compositorViewStateOf(const PanelServices& services,
                                                         compositor::StageCompositorViewModel* editor);

}  // namespace tv::ui
