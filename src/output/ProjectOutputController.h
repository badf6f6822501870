#pragma once
// ProjectOutputController: puts the program on screens. Opening makes one
// window per output of the canvas: full screen on the output's bound
// screen, or a titled preview in a grid on the primary screen (a virtual
// output, a missing screen on a one-screen system, a single screen); with
// no canvas outputs, one window on the selected screen. Opening marks the
// output active and starts SDI; closing the last window (or all of them)
// marks it inactive, clears the published resolution and stops SDI. No
// outputs and no screen opens nothing, yet output still counts as active
// and SDI starts.
//
// Main thread only.

#include "output/DisplayOutputRenderer.h"
#include "output/ProjectOutputLayout.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QScreen;

namespace tv::platform {
class DisplayLinkTickSource;
}

namespace tv::output {

class ProjectOutputHost;
class ProjectOutputWindow;
class ScreenProvider;
struct ScreenInfo;

class ProjectOutputController final : public QObject {
public:
    struct Options {
        ProjectOutputHost* host = nullptr;        // non-owning; must outlive the controller
        const ScreenProvider* screens = nullptr;  // non-owning; null: the window system's screens
        // Renderer options for every window (its surface is the window).
        DisplayOutputRenderer::Options renderer;
        // Makes the source that paces each new window; null: each window's
        // screen refresh.
        std::function<std::shared_ptr<platform::DisplayLinkTickSource>()> makeTickSource;
    };

    explicit ProjectOutputController(Options options, QObject* parent = nullptr);
    ~ProjectOutputController() override;

    void openOutputWindows();
    void closeAllWindows();
    void applyAlwaysOnTop(bool alwaysOnTop);
    void applyColorSpace(bool isWideGamut);

    // Builds, shows and records one window. `rect` is the content
    // rectangle in the window system's (top-left) plane.
    void makeOutputWindow(qsizetype screenIndex, qint64 outputIndex, bool fullScreen, std::optional<QRectF> rect,
                          bool usesDefaultFrame);

    // The open windows, in the order they were opened.
    [[nodiscard]] const std::vector<ProjectOutputWindow*>& windows() const { return windowList_; }

private:
    void outputWindowClosed(ProjectOutputWindow& window);
    void switchedOff();
    [[nodiscard]] QList<ScreenInfo> screenInfos() const;
    [[nodiscard]] static QScreen* qtScreen(qsizetype index);

    Options options_;
    // Owned: each window is deleted once closed (later, outside its own
    // event handler).
    std::vector<ProjectOutputWindow*> windowList_;
};

}  // namespace tv::output
