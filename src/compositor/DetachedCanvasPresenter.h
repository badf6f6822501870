#pragma once
// The window that shows the stage canvas outside the compositor, as the
// editing model opens and closes it. Main thread only.

namespace tv::compositor {

class StageCompositorViewModel;

class DetachedCanvasPresenter {
public:
    virtual ~DetachedCanvasPresenter() = default;

    // Shows the canvas of `model` in its own window and sets the model's
    // isCanvasDetached; closing the window by its own controls clears it.
    // `model` must outlive the window.
    virtual void show(StageCompositorViewModel& model) = 0;
    // Orders the window out and clears isCanvasDetached of the model it shows.
    virtual void hide() = 0;
    // Puts the window into full screen or back; nothing while it is not
    // shown (a hidden window stays hidden).
    virtual void toggleFullScreen() = 0;
};

}  // namespace tv::compositor
