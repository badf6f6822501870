#pragma once
// ProjectOutputWindow: one program output's window: a DisplayOutputWindow
// that never takes the keyboard focus, placed on its screen by setScreen
// and that screen's geometry. A full-screen output is frameless and stays
// on top of everything (level 1000); a preview is a titled window, on top
// (level 3) or normal (0), whose content keeps 16:9 and at least 240
// points of height when resized. X11 windows carry no colour space: the
// chosen one is kept as the window property "colorSpace", the level as
// "windowLevel".
//
// GUI thread only.

#include "output/DisplayOutputWindow.h"
#include "output/ProjectOutputLayout.h"

#include <functional>

namespace tv::output {

class ProjectOutputWindow final : public DisplayOutputWindow {
public:
    static constexpr char kLevelProperty[] = "windowLevel";
    static constexpr char kColorSpaceProperty[] = "colorSpace";

    // Called when the window is about to close (by the operator or close()).
    using ClosingHandler = std::function<void(ProjectOutputWindow&)>;
    // Called after a preview window's size changed.
    using ResizedHandler = std::function<void(ProjectOutputWindow&)>;

    ProjectOutputWindow(Options options, QScreen* screen, bool fullScreen);

    [[nodiscard]] bool isFullScreenOutput() const { return fullScreen_; }
    [[nodiscard]] ProjectOutputLayout::WindowLevel level() const { return level_; }
    void setLevel(ProjectOutputLayout::WindowLevel level);
    [[nodiscard]] ProjectOutputLayout::ColorSpace colorSpace() const { return colorSpace_; }
    void setColorSpace(ProjectOutputLayout::ColorSpace space);

    void setClosingHandler(ClosingHandler handler) { closing_ = std::move(handler); }
    void setResizedHandler(ResizedHandler handler) { resized_ = std::move(handler); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const bool fullScreen_;
    ProjectOutputLayout::WindowLevel level_ = ProjectOutputLayout::WindowLevel::normal;
    ProjectOutputLayout::ColorSpace colorSpace_ = ProjectOutputLayout::ColorSpace::sRGB;
    ClosingHandler closing_;
    ResizedHandler resized_;
};

}  // namespace tv::output
