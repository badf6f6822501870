#include "support/RandRTestModes.h"

#include <QByteArray>

#include <cmath>
#include <memory>

// Last: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tv::test {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcFree {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};

// Blanking like the common CEA timings; only the rate they give matters.
constexpr int kHorizontalBlank = 370;
constexpr int kVerticalBlank = 30;

int gError = 0;
int recordError(Display*, XErrorEvent* event)
{
    gError = event->error_code;
    return 0;
}

}  // namespace

bool addRandRModes(int screen, const QList<TestMode>& modes, QString* error)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        *error = QStringLiteral("no X display");
        return false;
    }
    Display* x = display.get();
    const std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResources(x, RootWindow(x, screen)));
    if (!resources || resources->noutput < 1) {
        *error = QStringLiteral("X screen %1 has no RandR output").arg(screen);
        return false;
    }
    const RROutput output = resources->outputs[0];
    gError = 0;
    const XErrorHandler previous = XSetErrorHandler(recordError);
    for (const TestMode& mode : modes) {
        const QByteArray name = QStringLiteral("%1x%2_%3").arg(mode.width).arg(mode.height).arg(mode.refreshRate).toLatin1();
        bool known = false;
        for (int i = 0; i < resources->nmode; ++i)
            known = known || QByteArray(resources->modes[i].name, resources->modes[i].nameLength) == name;
        if (known)
            continue;
        XRRModeInfo info{};
        info.width = static_cast<unsigned int>(mode.width);
        info.height = static_cast<unsigned int>(mode.height);
        info.hTotal = static_cast<unsigned int>(mode.width + kHorizontalBlank);
        info.vTotal = static_cast<unsigned int>(mode.height + kVerticalBlank);
        info.hSyncStart = info.width + 10;
        info.hSyncEnd = info.width + 50;
        info.vSyncStart = info.height + 5;
        info.vSyncEnd = info.height + 10;
        info.dotClock = static_cast<unsigned long>(std::lround(mode.refreshRate * info.hTotal * info.vTotal));
        info.name = const_cast<char*>(name.constData());
        info.nameLength = static_cast<unsigned int>(name.size());
        const RRMode id = XRRCreateMode(x, RootWindow(x, screen), &info);
        XRRAddOutputMode(x, output, id);
    }
    XSync(x, False);
    XSetErrorHandler(previous);
    if (gError != 0) {
        *error = QStringLiteral("the server refused a mode (X error %1)").arg(gError);
        return false;
    }
    return true;
}

std::optional<RunningMode> runningRandRMode(int screen)
{
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display)
        return std::nullopt;
    Display* x = display.get();
    const std::unique_ptr<XRRScreenResources, ResourcesFree> resources(
        XRRGetScreenResourcesCurrent(x, RootWindow(x, screen)));
    if (!resources || resources->noutput < 1)
        return std::nullopt;
    const std::unique_ptr<XRROutputInfo, OutputFree> output(XRRGetOutputInfo(x, resources.get(), resources->outputs[0]));
    if (!output || output->crtc == 0)
        return std::nullopt;
    const std::unique_ptr<XRRCrtcInfo, CrtcFree> crtc(XRRGetCrtcInfo(x, resources.get(), output->crtc));
    if (!crtc)
        return std::nullopt;
    RunningMode running;
    Window root = 0;
    int at = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    XGetGeometry(x, RootWindow(x, screen), &root, &at, &at, &width, &height, &border, &depth);
    running.screenWidth = static_cast<int>(width);
    running.screenHeight = static_cast<int>(height);
    for (int i = 0; i < resources->nmode; ++i) {
        const XRRModeInfo& mode = resources->modes[i];
        if (mode.id != crtc->mode)
            continue;
        running.width = static_cast<int>(mode.width);
        running.height = static_cast<int>(mode.height);
        running.refreshRate = mode.hTotal && mode.vTotal
            ? static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * mode.vTotal)
            : 0;
    }
    return running;
}

}  // namespace tv::test
