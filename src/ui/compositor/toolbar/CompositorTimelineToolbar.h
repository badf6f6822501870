#pragma once
// CompositorTimelineToolbar: the row above the compositor timeline:
// transport and readout, timecode chase, cue markers, clip edits and
// distribution, and at its end density, snapping, ripple, zoom, tracks and
// the canvas, output and exit controls. It owns no state: every control
// shows the editing model (and the hub's program output flag) and acts on
// them. Controls are made once; a change of the model restyles only the
// controls that show it. Main thread only.

#include "model/AppTheme.h"
#include "model/RgbaColor.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QHBoxLayout;

namespace tv::app {
class KeyboardHandler;
}
namespace tv::compositor {
class StageCompositorViewModel;
}
namespace tv::playout {
class PlaylistManager;
}

namespace tv::ui {

class CompositorViewState;
class DoubleSlider;

class CompositorTimelineToolbar final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // The output windows, their flag and the way back to the playlist;
        // none: those two pills do nothing. Not owned.
        playout::PlaylistManager* hub = nullptr;
        // Names the bound keys in the tooltips; none: no keys named. Not owned.
        app::KeyboardHandler* keyboard = nullptr;
    };

    // The toolbar of the editor that `view` belongs to.
    CompositorTimelineToolbar(CompositorViewState& view, std::function<void()> onZoomToFit, Options options,
                              QWidget* parent = nullptr);
    ~CompositorTimelineToolbar() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildTransport();
    QWidget* buildReadout();
    QWidget* buildMarkers();
    QWidget* buildClipEdits();
    QWidget* buildDistribution();
    QWidget* buildTrailing();
    QToolButton* makeButton(const QString& objectName, const QString& text, std::function<void()> action);
    // Widens the scrolling row to its whole content after a caption or style changed.
    void fitRow();

    void restyleTransport();
    void restyleReadout();
    void restyleChase();
    void restyleClipEdits();
    void restyleDistribution();
    void restyleTrailing();
    void restyleAll();
    // The model's change notice comes with every change of the settings and
    // the output routing (a keystone drag sends one per step); only a
    // change of the theme's colours restyles the whole row.
    void restyleIfRecoloured();
    void applyTooltips();

    // What the whole row's colours are made from.
    struct Look {
        model::AppTheme theme = model::AppTheme::darkMode;
        model::RgbaColor divider;
        model::RgbaColor primaryText;
        friend bool operator==(const Look&, const Look&) = default;
    };
    [[nodiscard]] Look currentLook() const;

    compositor::StageCompositorViewModel& model_;
    const CompositorViewState& view_;
    std::function<void()> onZoomToFit_;
    Options options_;
    std::optional<Look> styledLook_;  // the colours restyleAll last applied

    QWidget* row_ = nullptr;
    QToolButton* returnToStart_ = nullptr;
    QToolButton* playPause_ = nullptr;
    QToolButton* stop_ = nullptr;
    QToolButton* loop_ = nullptr;
    QLabel* currentTime_ = nullptr;
    QLabel* slash_ = nullptr;
    QLabel* totalTime_ = nullptr;
    QToolButton* chase_ = nullptr;
    QToolButton* previousMarker_ = nullptr;
    QToolButton* addMarker_ = nullptr;
    QToolButton* nextMarker_ = nullptr;
    QToolButton* split_ = nullptr;
    QToolButton* duplicate_ = nullptr;
    QToolButton* copy_ = nullptr;
    QToolButton* paste_ = nullptr;
    QToolButton* delete_ = nullptr;
    QWidget* distribution_ = nullptr;
    QLabel* selectionCount_ = nullptr;
    QToolButton* distributeHorizontally_ = nullptr;
    QToolButton* distributeVertically_ = nullptr;
    QToolButton* density_ = nullptr;
    QToolButton* snap_ = nullptr;
    QToolButton* ripple_ = nullptr;
    DoubleSlider* zoom_ = nullptr;
    QToolButton* canvas_ = nullptr;
    QToolButton* output_ = nullptr;
    QToolButton* exit_ = nullptr;
};

}  // namespace tv::ui
