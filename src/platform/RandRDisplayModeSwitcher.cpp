#include "platform/RandRDisplayModeSwitcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

// Last: Xlib's macros (None, Status, Bool) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tv::platform {

namespace {

constexpr int kRandRMajor = 1;
constexpr int kRandRMinor = 2;  // outputs, CRTCs and their modes
constexpr double kFallbackDotsPerMillimetre = 96.0 / 25.4;

// ---- X errors ----
// Xlib's default handler ends the process on any protocol error; a refused
// mode or screen size must only fail the call. The handler is the
// process's one, so it is installed only around our requests (main thread)
// and passes errors of other connections to the handler it replaced.
Display* gTrappedDisplay = nullptr;
int gTrappedError = 0;
XErrorHandler gOuterHandler = nullptr;

int trapError(Display* display, XErrorEvent* error)
{
    if (display == gTrappedDisplay) {
        if (gTrappedError == 0)
            gTrappedError = error->error_code;
        return 0;
    }
    return gOuterHandler ? gOuterHandler(display, error) : 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display)
    {
        XSync(display_, False);
        gTrappedDisplay = display_;
        gTrappedError = 0;
        gOuterHandler = XSetErrorHandler(trapError);
    }
    ~ErrorTrap() { (void)finish(); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server's answers; the first error code, 0 for none.
    int finish()
    {
        if (done_)
            return error_;
        XSync(display_, False);
        error_ = gTrappedError;
        XSetErrorHandler(gOuterHandler);
        gTrappedDisplay = nullptr;
        gOuterHandler = nullptr;
        done_ = true;
        return error_;
    }

private:
    Display* display_;
    bool done_ = false;
    int error_ = 0;
};

// ---- owners of libXrandr's replies ----
struct ResourcesFree {
    void operator()(XRRScreenResources* r) const { XRRFreeScreenResources(r); }
};
struct OutputInfoFree {
    void operator()(XRROutputInfo* o) const { XRRFreeOutputInfo(o); }
};
struct CrtcInfoFree {
    void operator()(XRRCrtcInfo* c) const { XRRFreeCrtcInfo(c); }
};
using Resources = std::unique_ptr<XRRScreenResources, ResourcesFree>;
using OutputInfo = std::unique_ptr<XRROutputInfo, OutputInfoFree>;
using CrtcInfo = std::unique_ptr<XRRCrtcInfo, CrtcInfoFree>;

Resources resourcesOf(Display* display, int screen)
{
    return Resources(XRRGetScreenResourcesCurrent(display, RootWindow(display, screen)));
}

const XRRModeInfo* modeInfo(const XRRScreenResources& resources, RRMode id)
{
    for (int i = 0; i < resources.nmode; ++i) {
        if (resources.modes[i].id == id)
            return &resources.modes[i];
    }
    return nullptr;
}

// Hz from the mode's timings; 0 where the server gives none (Xvfb's own
// modes have no dot clock).
double refreshRateOf(const XRRModeInfo& mode)
{
    double lines = mode.vTotal;
    if (mode.modeFlags & RR_DoubleScan)
        lines *= 2;
    if (mode.modeFlags & RR_Interlace)
        lines /= 2;
    if (mode.hTotal == 0 || lines <= 0)
        return 0;
    return static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * lines);
}

DisplayMode displayModeOf(const XRRModeInfo& mode)
{
    return DisplayMode{static_cast<qint64>(mode.width), static_cast<qint64>(mode.height), refreshRateOf(mode),
                       static_cast<quint64>(mode.id)};
}

bool isSideways(Rotation rotation)
{
    return (rotation & (RR_Rotate_90 | RR_Rotate_270)) != 0;
}

// ":5.1" and ":5" name one X display.
QString displayWithoutScreen(const QString& name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > colon && colon >= 0 ? name.left(dot) : name;
}

QJsonObject toJson(const RandRDisplayModeSwitcher::PreviousMode& previous)
{
    return QJsonObject{{QStringLiteral("xDisplay"), previous.xDisplay},
                       {QStringLiteral("screen"), previous.screen},
                       {QStringLiteral("output"), previous.output},
                       {QStringLiteral("modeId"), QString::number(previous.mode.systemId)},
                       {QStringLiteral("width"), previous.mode.width},
                       {QStringLiteral("height"), previous.mode.height},
                       {QStringLiteral("refreshRate"), previous.mode.refreshRate}};
}

std::optional<RandRDisplayModeSwitcher::PreviousMode> previousFromJson(const QJsonValue& value)
{
    const QJsonObject object = value.toObject();
    const QJsonValue width = object.value(QStringLiteral("width"));
    const QJsonValue height = object.value(QStringLiteral("height"));
    const QJsonValue screen = object.value(QStringLiteral("screen"));
    const QJsonValue rate = object.value(QStringLiteral("refreshRate"));
    const auto whole = [](const QJsonValue& v) {
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble()) && v.toDouble() >= 0 && v.toDouble() <= 1e6;
    };
    if (!whole(width) || !whole(height) || !whole(screen) || !rate.isDouble()
        || !object.value(QStringLiteral("output")).isString() || !object.value(QStringLiteral("xDisplay")).isString())
        return std::nullopt;
    bool idOk = false;
    const quint64 id = object.value(QStringLiteral("modeId")).toString().toULongLong(&idOk);
    RandRDisplayModeSwitcher::PreviousMode previous;
    previous.xDisplay = object.value(QStringLiteral("xDisplay")).toString();
    previous.screen = screen.toInt();
    previous.output = object.value(QStringLiteral("output")).toString();
    previous.mode = DisplayMode{width.toInteger(), height.toInteger(), rate.toDouble(), idOk ? id : 0};
    return previous;
}

}  // namespace

struct RandRDisplayModeSwitcher::Located {
    int screen = 0;
    RROutput output = 0;
    RRCrtc crtc = 0;
    QString name;
};

void RandRDisplayModeSwitcher::DisplayCloser::operator()(_XDisplay* display) const
{
    if (display)
        XCloseDisplay(display);
}

std::unique_ptr<RandRDisplayModeSwitcher> RandRDisplayModeSwitcher::open(Options options, QString* whyNot)
{
    const QByteArray name = options.xDisplay.isEmpty() ? qgetenv("DISPLAY") : options.xDisplay;
    std::unique_ptr<_XDisplay, DisplayCloser> display(XOpenDisplay(name.isEmpty() ? nullptr : name.constData()));
    if (!display) {
        if (whyNot)
            *whyNot = kNoXDisplayCannotSwitchModes;
        return nullptr;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(display.get(), &eventBase, &errorBase) || !XRRQueryVersion(display.get(), &major, &minor)
        || major < kRandRMajor || (major == kRandRMajor && minor < kRandRMinor)) {
        if (whyNot)
            *whyNot = kNoRandRCannotSwitchModes;
        return nullptr;
    }
    return std::unique_ptr<RandRDisplayModeSwitcher>(new RandRDisplayModeSwitcher(std::move(options), std::move(display)));
}

RandRDisplayModeSwitcher::RandRDisplayModeSwitcher(Options options, std::unique_ptr<_XDisplay, DisplayCloser> display)
    : options_(std::move(options)), display_(std::move(display))
{
    xDisplayName_ = displayWithoutScreen(QString::fromLocal8Bit(DisplayString(display_.get())));
    loadPrevious();
}

RandRDisplayModeSwitcher::~RandRDisplayModeSwitcher() = default;

std::optional<RandRDisplayModeSwitcher::Located> RandRDisplayModeSwitcher::locate(quint32 display) const
{
    if (!options_.locate)
        return std::nullopt;
    const std::optional<RandROutputName> named = options_.locate(display);
    if (!named)
        return std::nullopt;
    return findOutput(named->name, named->occurrence, -1);
}

std::optional<RandRDisplayModeSwitcher::Located> RandRDisplayModeSwitcher::findOutput(const QString& name,
                                                                                      int occurrence,
                                                                                      int onlyScreen) const
{
    Display* x = display_.get();
    int seen = 0;
    for (int screen = 0; screen < ScreenCount(x); ++screen) {
        if (onlyScreen >= 0 && screen != onlyScreen)
            continue;
        const Resources resources = resourcesOf(x, screen);
        if (!resources)
            continue;
        for (int i = 0; i < resources->noutput; ++i) {
            const OutputInfo info(XRRGetOutputInfo(x, resources.get(), resources->outputs[i]));
            if (!info || info->crtc == 0)
                continue;
            const QString outputName = QString::fromUtf8(info->name, info->nameLen);
            if (outputName != name || ++seen != occurrence)
                continue;
            return Located{screen, resources->outputs[i], info->crtc, outputName};
        }
    }
    return std::nullopt;
}

QList<DisplayMode> RandRDisplayModeSwitcher::modesOf(const Located& output) const
{
    Display* x = display_.get();
    const Resources resources = resourcesOf(x, output.screen);
    if (!resources)
        return {};
    const OutputInfo info(XRRGetOutputInfo(x, resources.get(), output.output));
    if (!info)
        return {};
    QList<DisplayMode> modes;
    for (int i = 0; i < info->nmode; ++i) {
        if (const XRRModeInfo* mode = modeInfo(*resources, info->modes[i]))
            modes.append(displayModeOf(*mode));
    }
    return modes;
}

std::optional<DisplayMode> RandRDisplayModeSwitcher::currentMode(const Located& output) const
{
    Display* x = display_.get();
    const Resources resources = resourcesOf(x, output.screen);
    if (!resources)
        return std::nullopt;
    const CrtcInfo crtc(XRRGetCrtcInfo(x, resources.get(), output.crtc));
    if (!crtc || crtc->mode == 0)
        return std::nullopt;
    const XRRModeInfo* mode = modeInfo(*resources, crtc->mode);
    return mode ? std::optional<DisplayMode>(displayModeOf(*mode)) : std::nullopt;
}

QList<DisplayMode> RandRDisplayModeSwitcher::allModes(quint32 display) const
{
    const std::optional<Located> output = locate(display);
    return output ? modesOf(*output) : QList<DisplayMode>();
}

bool RandRDisplayModeSwitcher::beginConfiguration()
{
    // RandR has no configuration transaction of its own: each switch runs
    // under a server grab in configureAndComplete.
    return display_ != nullptr;
}

bool RandRDisplayModeSwitcher::configureAndComplete(quint32 display, const DisplayMode& mode)
{
    const std::optional<Located> output = locate(display);
    if (!output || mode.systemId == 0)
        return false;
    const std::optional<DisplayMode> before = currentMode(*output);
    if (before && before->systemId == mode.systemId)
        return true;
    const auto sameOutput = [&](const PreviousMode& p) {
        return p.xDisplay == xDisplayName_ && p.screen == output->screen && p.output == output->name;
    };
    const bool firstSwitch = std::none_of(previous_.begin(), previous_.end(), sameOutput);
    if (firstSwitch && before) {
        // Kept on disk before the switch: a crash right after it still
        // leaves what to restore.
        previous_.append(PreviousMode{xDisplayName_, output->screen, output->name, *before});
        savePrevious();
    }
    const bool switched = setCrtcMode(*output, mode.systemId);
    if (!switched && firstSwitch && before) {
        previous_.removeIf(sameOutput);
        savePrevious();
    }
    return switched;
}

bool RandRDisplayModeSwitcher::setCrtcMode(const Located& output, quint64 modeId)
{
    Display* x = display_.get();
    const Window root = RootWindow(x, output.screen);
    const Resources resources = resourcesOf(x, output.screen);
    if (!resources)
        return false;
    const XRRModeInfo* mode = modeInfo(*resources, static_cast<RRMode>(modeId));
    const CrtcInfo crtc(XRRGetCrtcInfo(x, resources.get(), output.crtc));
    if (!mode || !crtc)
        return false;

    // The screen holds every CRTC: the bounding box with this one in its
    // new mode.
    int width = 0;
    int height = 0;
    for (int i = 0; i < resources->ncrtc; ++i) {
        const bool ours = resources->crtcs[i] == output.crtc;
        const CrtcInfo other(ours ? nullptr : XRRGetCrtcInfo(x, resources.get(), resources->crtcs[i]));
        if (!ours && (!other || other->mode == 0))
            continue;
        const XRRCrtcInfo& info = ours ? *crtc : *other;
        const bool sideways = isSideways(info.rotation);
        const int w = ours ? static_cast<int>(sideways ? mode->height : mode->width) : static_cast<int>(info.width);
        const int h = ours ? static_cast<int>(sideways ? mode->width : mode->height) : static_cast<int>(info.height);
        width = std::max(width, info.x + w);
        height = std::max(height, info.y + h);
    }
    int minWidth = 0;
    int minHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    if (!XRRGetScreenSizeRange(x, root, &minWidth, &minHeight, &maxWidth, &maxHeight) || width > maxWidth
        || height > maxHeight)
        return false;
    width = std::max(width, minWidth);
    height = std::max(height, minHeight);

    Window rootReturn = 0;
    int at = 0;
    unsigned int currentWidth = 0;
    unsigned int currentHeight = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    XGetGeometry(x, root, &rootReturn, &at, &at, &currentWidth, &currentHeight, &border, &depth);
    // Keeps the screen's dots per millimetre, as Xlib read them at opening.
    const double dotsPerMmX = DisplayWidthMM(x, output.screen) > 0
        ? static_cast<double>(DisplayWidth(x, output.screen)) / DisplayWidthMM(x, output.screen)
        : kFallbackDotsPerMillimetre;
    const double dotsPerMmY = DisplayHeightMM(x, output.screen) > 0
        ? static_cast<double>(DisplayHeight(x, output.screen)) / DisplayHeightMM(x, output.screen)
        : kFallbackDotsPerMillimetre;
    const auto setScreenSize = [&](int w, int h) {
        XRRSetScreenSize(x, root, w, h, static_cast<int>(std::lround(w / dotsPerMmX)),
                         static_cast<int>(std::lround(h / dotsPerMmY)));
    };

    ErrorTrap trap(x);
    XGrabServer(x);
    // Grown first where the new mode needs room, shrunk after the switch.
    const int grownWidth = std::max(width, static_cast<int>(currentWidth));
    const int grownHeight = std::max(height, static_cast<int>(currentHeight));
    const bool grows = grownWidth != static_cast<int>(currentWidth) || grownHeight != static_cast<int>(currentHeight);
    if (grows)
        setScreenSize(grownWidth, grownHeight);
    const Status status = XRRSetCrtcConfig(x, resources.get(), output.crtc, CurrentTime, crtc->x, crtc->y,
                                           static_cast<RRMode>(modeId), crtc->rotation, crtc->outputs, crtc->noutput);
    const bool set = status == RRSetConfigSuccess;
    if (set && (width != grownWidth || height != grownHeight))
        setScreenSize(width, height);
    if (!set && grows)
        setScreenSize(static_cast<int>(currentWidth), static_cast<int>(currentHeight));
    XUngrabServer(x);
    const int error = trap.finish();
    return set && error == 0;
}

void RandRDisplayModeSwitcher::restorePreviousModes()
{
    restoreWhere([](const PreviousMode&) { return true; });
}

void RandRDisplayModeSwitcher::restorePreviousMode(quint32 display)
{
    const std::optional<Located> output = locate(display);
    if (!output)
        return;
    restoreWhere([&](const PreviousMode& p) { return p.screen == output->screen && p.output == output->name; });
}

void RandRDisplayModeSwitcher::restoreWhere(const std::function<bool(const PreviousMode&)>& which)
{
    QList<PreviousMode> kept;
    bool changed = false;
    for (const PreviousMode& previous : std::as_const(previous_)) {
        if (previous.xDisplay != xDisplayName_ || !which(previous)) {
            kept.append(previous);
            continue;
        }
        changed = true;
        restoreOne(previous);
    }
    if (changed) {
        previous_ = std::move(kept);
        savePrevious();
    }
}

void RandRDisplayModeSwitcher::restoreOne(const PreviousMode& previous)
{
    const std::optional<Located> output = findOutput(previous.output, 1, previous.screen);
    if (!output)
        return;  // the output is gone: nothing left to put back
    // The very mode where it is still offered, else the same size at the
    // nearest rate (a new server numbers its modes anew).
    std::optional<DisplayMode> target;
    for (const DisplayMode& mode : modesOf(*output)) {
        if (mode.width != previous.mode.width || mode.height != previous.mode.height)
            continue;
        if (mode.systemId == previous.mode.systemId) {
            target = mode;
            break;
        }
        if (!target
            || std::abs(mode.refreshRate - previous.mode.refreshRate)
                < std::abs(target->refreshRate - previous.mode.refreshRate))
            target = mode;
    }
    const std::optional<DisplayMode> now = currentMode(*output);
    if (target && (!now || now->systemId != target->systemId))
        (void)setCrtcMode(*output, target->systemId);
}

void RandRDisplayModeSwitcher::loadPrevious()
{
    if (options_.stateFile.isEmpty())
        return;
    QFile file(options_.stateFile);
    if (!file.open(QIODevice::ReadOnly))
        return;
    constexpr qint64 kMaximumStateBytes = 1 << 20;
    if (file.size() > kMaximumStateBytes)
        return;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& value : document.object().value(QStringLiteral("displays")).toArray()) {
        if (const auto previous = previousFromJson(value))
            previous_.append(*previous);
    }
}

void RandRDisplayModeSwitcher::savePrevious() const
{
    if (options_.stateFile.isEmpty())
        return;
    if (previous_.isEmpty()) {
        QFile::remove(options_.stateFile);
        return;
    }
    QJsonArray displays;
    for (const PreviousMode& previous : previous_)
        displays.append(toJson(previous));
    QDir().mkpath(QFileInfo(options_.stateFile).absolutePath());
    QSaveFile file(options_.stateFile);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("displays"), displays}}).toJson());
    (void)file.commit();
}

std::unique_ptr<DisplayModeSwitcher> systemDisplayModeSwitcher(RandRDisplayModeSwitcher::Options options,
                                                               const DisplaySession& session)
{
    const QString platform = session.platformName.isEmpty() ? QGuiApplication::platformName() : session.platformName;
    const QProcessEnvironment environment = session.environment.value_or(QProcessEnvironment::systemEnvironment());
    // XWayland answers RandR, but only pretends to switch: the compositor
    // owns the real modes.
    const bool wayland = platform.startsWith(QStringLiteral("wayland"))
        || environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QStringLiteral("wayland")
        || !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
    if (wayland)
        return DisplayModeSwitcher::unavailable(kWaylandCannotSwitchModes);
    if (platform != QStringLiteral("xcb"))
        return DisplayModeSwitcher::unavailable(kNoXDisplayCannotSwitchModes);
    if (options.xDisplay.isEmpty())
        options.xDisplay = environment.value(QStringLiteral("DISPLAY")).toLocal8Bit();
    QString whyNot;
    std::unique_ptr<RandRDisplayModeSwitcher> randr = RandRDisplayModeSwitcher::open(std::move(options), &whyNot);
    if (!randr)
        return DisplayModeSwitcher::unavailable(whyNot);
    return randr;
}

}  // namespace tv::platform
