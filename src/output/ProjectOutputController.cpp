/*
 * Opens, tracks and closes the project output windows for a ProjectOutputHost. openOutputWindows
 * chooses for each output a full-screen window, a windowed one or none, and falls back to a single
 * window when there are no outputs. makeOutputWindow builds and configures each window, reports
 * its resolution and keeps it in windowList_, which owns the windows. Closing one window, or all
 * of them, removes them from that list. The last close calls switchedOff, which marks output
 * inactive, clears the resolution and stops SDI. The window handlers hold a QPointer, so a
 * callback that arrives after the controller has gone does nothing.
 */
#include "output/ProjectOutputController.h"

#include "model/CanvasDisplayConfig.h"
#include "output/ProjectOutputHost.h"
#include "output/ProjectOutputWindow.h"
#include "output/ScreenProvider.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tv::output {

namespace L = ProjectOutputLayout;

ProjectOutputController::ProjectOutputController(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
}

ProjectOutputController::~ProjectOutputController()
{
    // Each closing handler is cleared before delete, so no close report reaches outputWindowClosed
    // and changes windowList_ during this loop.
    for (ProjectOutputWindow* window : windowList_) {
        window->setClosingHandler({});
        delete window;
    }
}

QList<ScreenInfo> ProjectOutputController::screenInfos() const
{
    // Without an injected provider, a temporary QtScreenProvider is queried on every call.
    if (options_.screens)
        return options_.screens->screens();
    return QtScreenProvider().screens();
}

QScreen* ProjectOutputController::qtScreen(qsizetype index)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (index >= 0 && index < screens.size())
        return screens[index];
    // An out-of-range index falls back to the primary screen.
    return QGuiApplication::primaryScreen();
}

void ProjectOutputController::openOutputWindows()
{
    ProjectOutputHost& host = *options_.host;
    const QList<ScreenInfo> screens = screenInfos();
    const QList<model::CanvasDisplayConfig> displays = host.canvasDisplays();
    // With outputs, one window per output at most; with none, a single window from the selected
    // screen.
    if (!displays.isEmpty()) {
        // The grid is laid out in the bottom-left plane of the primary screen.
        const QRect primaryFrame = screens.isEmpty() ? QRect() : screens.front().geometry;
        const QRect visible = screens.isEmpty() ? QRect() : screens.front().availableGeometry;
        const double primaryHeight = primaryFrame.height();
        const L::PreviewGrid grid =
            L::previewGrid(displays.size(), L::bottomLeftToTopLeft(QRectF(visible), primaryHeight));
        for (qsizetype i = 0; i < displays.size(); ++i) {
            const model::CanvasDisplayConfig& display = displays[i];
            std::optional<qsizetype> bound;
            // The binding resolves to the first screen with the same display number; the index is
            // used for both placement and the Qt screen.
            if (display.boundPhysicalDisplayID) {
                for (qsizetype s = 0; s < screens.size() && !bound; ++s)
                    if (screens[s].displayNumber == *display.boundPhysicalDisplayID)
                        bound = s;
            }
            const L::WindowKind kind =
                L::windowKind(display.isVirtualDisplay.value_or(false), bound.has_value(), screens.size());
            if (kind == L::WindowKind::none)
                continue;
            if (kind == L::WindowKind::fullScreen) {
                makeOutputWindow(*bound, i, true, QRectF(screens[*bound].geometry), false);
            } else {
                // The grid cell is flipped back to top-left coordinates. An unbound windowed
                // output goes on screen 0.
                const QRectF cell = L::bottomLeftToTopLeft(grid.cell(i), primaryHeight);
                makeOutputWindow(bound.value_or(0), i, false, cell, false);
            }
        }
    } else {
        const L::SingleOutputPlacement placed =
            L::singleOutputPlacement(host.selectedScreenIndex(), screens.size());
        // Without a screen nothing opens.
        if (placed.screenIndex)
            makeOutputWindow(*placed.screenIndex, 0, placed.fullScreen, std::nullopt, true);
    }
    // Output is marked active and SDI is started even when every output resolved to no window.
    host.setProjectOutputActive(true);
    host.startSdiOutput(QString::fromLatin1(L::kSdiStartReason));
}

void ProjectOutputController::makeOutputWindow(qsizetype screenIndex, qint64 outputIndex, bool fullScreen,
                                               std::optional<QRectF> rect, bool usesDefaultFrame)
{
    ProjectOutputHost& host = *options_.host;
    const QList<ScreenInfo> screens = screenInfos();
    // An out-of-range screen index gives a default ScreenInfo, with empty geometry and name.
    const ScreenInfo screen = screenIndex >= 0 && screenIndex < screens.size() ? screens[screenIndex] : ScreenInfo{};
    // usesDefaultFrame ignores any passed rect. A full-screen window takes the screen's geometry;
    // a windowed one takes the default frame inside it.
    if (!rect || usesDefaultFrame)
        rect = fullScreen ? QRectF(screen.geometry) : L::defaultWindowedFrame(QRectF(screen.geometry));

    DisplayOutputWindow::Options windowOptions;
    windowOptions.renderer = options_.renderer;
    if (options_.makeTickSource)
        windowOptions.tickSource = options_.makeTickSource();
    auto* window = new ProjectOutputWindow(std::move(windowOptions), qtScreen(screenIndex), fullScreen);

    QList<model::CanvasDisplayConfig> displays = host.canvasDisplays();
    const bool valid = outputIndex >= 0 && outputIndex < displays.size();
    const L::OutputLabel label = L::outputLabel(displays, outputIndex);
    // A full-screen output records the screen's display name as its hardware model, and the whole
    // list is written back to the host.
    if (fullScreen && valid) {
        displays[static_cast<qsizetype>(outputIndex)].hardwareModel = screen.displayName;
        host.setCanvasDisplays(displays);
    }
    window->setTitle(L::windowTitle(label, fullScreen));

    L::ColorSpace space = valid ? L::colorSpaceFor(displays[static_cast<qsizetype>(outputIndex)].colorSpace)
                                : L::ColorSpace::screen;
    // X11 tells no screen colour space.
    if (space == L::ColorSpace::screen)
        space = L::colorSpaceWithoutScreen(host.enable10BitRendering());
    window->setColorSpace(space);

    window->renderer().setScreenIndex(outputIndex);
    window->renderer().setContext(host.displayContext());
    // Both handlers capture a QPointer and check it, so they do nothing once the controller is
    // deleted.
    QPointer<ProjectOutputController> controller(this);
    window->setClosingHandler([controller](ProjectOutputWindow& closing) {
        if (controller)
            controller->outputWindowClosed(closing);
    });
    window->setResizedHandler([controller](ProjectOutputWindow& resized) {
        if (controller)
            controller->options_.host->setProjectOutputResolution(
                L::resolutionText(QSizeF(resized.size()), resized.devicePixelRatio()));
    });

    // toAlignedRect rounds outward to whole pixels.
    const QRect placed = rect->toAlignedRect();
    if (fullScreen) {
        // Full-screen windows sit at screen-saver level with no size limits. Windowed ones use the
        // always-on-top setting and are clamped between the minimum and maximum sizes.
        window->setLevel(L::WindowLevel::screenSaver);
        window->setGeometry(placed);
        window->show();
    } else {
        window->setLevel(L::windowLevel(false, host.isProjectOutputAlwaysOnTop()));
        window->setMinimumSize(L::kMinimumWindowedSize.toSize());
        window->setMaximumSize(L::kMaximumWindowedSize.toSize());
        window->setGeometry(placed);
        window->show();
    }

    const QString resolution = L::resolutionText(rect->size(), window->devicePixelRatio());
    // Output 0 always sets the reported resolution. Other outputs set it only while it is still
    // empty.
    if (outputIndex == 0 || host.projectOutputResolution().isEmpty())
        host.setProjectOutputResolution(resolution);
    windowList_.push_back(window);
}

void ProjectOutputController::outputWindowClosed(ProjectOutputWindow& window)
{
    const auto found = std::find(windowList_.begin(), windowList_.end(), &window);
    // A window not in the list is ignored, so a repeated close report does nothing.
    if (found == windowList_.end())
        return;
    windowList_.erase(found);
    window.setClosingHandler({});
    window.setResizedHandler({});
    // Not inside its own event handler.
    window.deleteLater();
    // Closing the last window switches output off, just as closeAllWindows does.
    if (windowList_.empty())
        switchedOff();
}

void ProjectOutputController::closeAllWindows()
{
    // The handlers go first, so no close reaches outputWindowClosed.
    std::vector<ProjectOutputWindow*> closing;
    // Swapping empties windowList_ before any window closes.
    closing.swap(windowList_);
    for (ProjectOutputWindow* window : closing) {
        window->setClosingHandler({});
        window->setResizedHandler({});
        window->close();
        delete window;
    }
    // switchedOff runs even when no windows were open.
    switchedOff();
}

void ProjectOutputController::switchedOff()
{
    ProjectOutputHost& host = *options_.host;
    host.setProjectOutputActive(false);
    host.setProjectOutputResolution(QString());
    host.stopSdiOutput();
}

void ProjectOutputController::applyAlwaysOnTop(bool alwaysOnTop)
{
    // The level depends on both the screen count and the flag, and every window gets the same
    // level.
    const L::WindowLevel level = L::alwaysOnTopLevel(screenInfos().size(), alwaysOnTop);
    for (ProjectOutputWindow* window : windowList_)
        window->setLevel(level);
}

void ProjectOutputController::applyColorSpace(bool isWideGamut)
{
    // Every window gets the colour space chosen from the wide-gamut flag alone, with no per-output
    // colour space.
    for (ProjectOutputWindow* window : windowList_)
        window->setColorSpace(L::colorSpaceForDepth(isWideGamut));
}

}  // namespace tv::output
