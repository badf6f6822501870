/*
 * Lists live inputs in four sections (cameras, PipeWire sources, NDI streams, track routers plus a
 * dummy layer) inside a scrolled widget that is torn down and refilled by rebuild. Camera and
 * PipeWire changes, timeline changes and theme changes all end in rebuild, the first three through
 * a coalesced request. rebuild compares a content key with the one last built and, when equal,
 * only updates the NDI badge and empty text. NDI sources come from a blocking scan run on a worker
 * pool; each scan carries a generation number, and only the newest result is stored. The camera
 * discovery is optional; the PipeWire discovery, the scan function and the pool fall back to
 * defaults.
 */
#include "ui/compositor/browser/CompositorLiveCaptureBrowserView.h"

#include "compositor/StageCompositorViewModel.h"
#include "devices/ndi/NDIInputManager.h"
#include "devices/frameshare/SyphonServerDiscovery.h"
#include "devices/capture/VideoCaptureDeviceDiscovery.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/browser/BrowserLooks.h"
#include "ui/compositor/browser/MediaBrowserPayloads.h"
#include "ui/compositor/browser/SourceItemRow.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QThreadPool>

namespace tv::ui {

using compositor::StageCompositorViewModel;
using namespace Qt::StringLiterals;

namespace {

// A one-pixel line in the divider colour, made twice: under the header and above the footer.
QFrame* captureDivider(BrowserTheming& theming)
{
    auto* line = new QFrame;
    line->setFixedHeight(1);
    followStyle(theming, line, [](const BrowserLooks& looks) {
        return u"background: %1;"_s.arg(cssColor(looks.divider));
    });
    return line;
}

QStringList scanNDISources()
{
    const std::shared_ptr<devices::NDIInputManager> manager = devices::NDIInputManager::create();
    // Runs on a worker thread and blocks up to kNDIScanTimeoutMs. A manager that cannot be created
    // yields an empty list, which is shown as no sources found.
    return manager ? manager->availableSources(CompositorLiveCaptureBrowserView::kNDIScanTimeoutMs) : QStringList();
}

}  // namespace

CompositorLiveCaptureBrowserView::CompositorLiveCaptureBrowserView(CompositorViewState& view, Options options,
                                                                   QWidget* parent)
    : QWidget(parent), model_(view.editor()), options_(std::move(options))
{
    setObjectName(u"liveCaptureBrowser"_s);
    // Each missing option gets its default here, so every later use of pipeWire, scanNDI and
    // workers can dereference without a check; only cameras may stay null.
    if (!options_.pipeWire)
        options_.pipeWire = &devices::SyphonServerDiscovery::shared();
    if (!options_.scanNDI)
        options_.scanNDI = &scanNDISources;
    if (!options_.workers)
        options_.workers = QThreadPool::globalInstance();
    // Kept as a member because rebuild reads the current looks each time it makes rows.
    theming_ = new BrowserTheming(view, this);
    BrowserTheming& theming = *theming_;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget;
    header->setObjectName(u"captureHeader"_s);
    followStyle(theming, header, [](const BrowserLooks& looks) {
        return u"#captureHeader { background: %1; }"_s.arg(cssColor(looks.surface));
    });
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 6, 8, 6);
    auto* caption = new QLabel(u"CAPTURE SOURCES"_s);
    followStyle(theming, caption, [](const BrowserLooks& looks) {
        return u"color: %1; font-weight: bold;"_s.arg(cssColor(looks.secondary));
    });
    auto* refresh = new QPushButton(u"Refresh"_s);
    // The sync icon is redrawn in the primary colour on each theme change, since an icon pixmap
    // does not follow the style sheet.
    theming.follow(refresh, [refresh](const BrowserLooks& looks) {
        refresh->setIcon(SymbolIcon(Symbol::sync).icon(looks.primary, 12));
    });
    refresh->setIconSize(QSize(12, 12));
    refresh->setObjectName(u"refreshSources"_s);
    refresh->setFlat(true);
    refresh->setToolTip(u"Refresh live capture devices, PipeWire sources, and NDI streams"_s);
    followStyle(theming, refresh, [](const BrowserLooks& looks) {
        return u"QPushButton { color: %1; background: rgba(255,255,255,0.06); border-radius: 4px; "
               "padding: 2px 8px; }"_s.arg(cssColor(looks.primary));
    });
    // Refresh runs the whole access-then-scan path again, including a fresh NDI scan with a new
    // generation.
    connect(refresh, &QPushButton::clicked, this, [this] { refreshAllSources(); });
    headerRow->addWidget(caption);
    headerRow->addStretch(1);
    headerRow->addWidget(refresh);
    layout->addWidget(header);
    layout->addWidget(captureDivider(theming));

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setObjectName(u"captureScroll"_s);
    followStyle(theming, scroll, [](const BrowserLooks& looks) {
        return u"#captureScroll { background: %1; }"_s.arg(cssColor(looks.panel));
    });
    list_ = new QWidget;
    list_->setObjectName(u"captureList"_s);
    scroll->setWidget(list_);
    layout->addWidget(scroll, 1);
    layout->addWidget(captureDivider(theming));

    footerCount_ = addBrowserFooter(theming, *layout, u"captureFooter"_s);

    // Several lists change in one turn (a hot-plug): one rebuild.
    const auto later = [this] { rebuildSoon_.request(); };
    // With no camera discovery, no camera signal is connected and the camera section always shows
    // its empty state.
    if (options_.cameras) {
        connect(options_.cameras, &devices::VideoCaptureDeviceDiscovery::availableDevicesChanged, this, later);
        connect(options_.cameras, &devices::VideoCaptureDeviceDiscovery::authorizationStatusChanged, this, later);
    }
    connect(options_.pipeWire, &devices::SyphonServerDiscovery::availableServersChanged, this, later);
    // Timeline changes matter because the router section lists one row per track.
    connect(&model_, &StageCompositorViewModel::timelineChanged, this, later);
    // The rows take the theme's colours when they are made: a new theme makes them anew.
    theming.follow(this, [this](const BrowserLooks&) {
        // Clearing the key defeats rebuild's early return, so every row is made anew with the new
        // colours. follow runs this once at once, which makes the first full build during
        // construction.
        builtKey_.clear();
        rebuild();
    });
    // Starts the first access request, device refresh and NDI scan as the tab is built.
    refreshAllSources();
}

CompositorLiveCaptureBrowserView::~CompositorLiveCaptureBrowserView() = default;

void CompositorLiveCaptureBrowserView::refreshAllSources()
{
    // The cameras are listed again whatever the answer: a refused access
    // still lists the nodes, and the list says why none can be used. The
    // answer may come later (a question to the operator).
    if (!options_.cameras) {
        refreshAfterAccess();
        return;
    }
    // The access answer may come after this widget is destroyed; the QPointer turns such a late
    // answer into a no-op.
    QPointer<CompositorLiveCaptureBrowserView> self(this);
    options_.cameras->requestAccess([self](bool) {
        if (self)
            self->refreshAfterAccess();
    });
}

void CompositorLiveCaptureBrowserView::refreshAfterAccess()
{
    // The nodes are probed on the backend's thread and the list comes back
    // through the discovery.
    if (options_.cameras)
        options_.cameras->refreshDevices();
    options_.pipeWire->refreshServers();
    // Each call takes a new generation, and a result whose generation is no longer current is
    // dropped. If two refreshes overlap, only the second one's list is stored and only it clears
    // the spinner.
    const quint64 generation = ++ndiGeneration_;
    isScanningNDI_ = true;
    // Sets the spinner before the scan starts; with unchanged content this only turns the badge to
    // "…".
    rebuild();
    QPointer<CompositorLiveCaptureBrowserView> self(this);
    // The scan function is copied into the task, so the worker never reads the widget; self is
    // only dereferenced back on the main thread.
    options_.workers->start([self, generation, scan = options_.scanNDI] {
        QStringList sources = scan();
        // Posting to the application object with a queued connection runs the result handler on
        // the main thread, where the widget's members may be touched.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, sources = std::move(sources)] {
                // Drops the result when the tab is gone or a newer scan started; isScanningNDI_
                // then stays true until that newer scan reports.
                if (!self || generation != self->ndiGeneration_)
                    return;
                self->ndiSources_ = sources;
                self->isScanningNDI_ = false;
                self->rebuild();
            },
            Qt::QueuedConnection);
    });
}

// Colours are applied once from the looks passed in, not followed: a theme change rebuilds the
// whole list instead. Returns the badge so the NDI section can update it later.
QLabel* CompositorLiveCaptureBrowserView::addSection(QVBoxLayout* column, const BrowserLooks& looks,
                                                     const QString& title, const QColor& accent, const QString& count,
                                                     bool spinning)
{
    auto* row = new QHBoxLayout;
    auto* heading = new QLabel(title);
    heading->setObjectName(u"sectionTitle"_s);
    heading->setStyleSheet(u"color: %1; font-weight: 900;"_s.arg(cssColor(looks.secondary)));
    // While spinning, the badge shows "…" instead of the count, and its object name switches to
    // match.
    auto* badge = new QLabel(spinning ? u"…"_s : count);
    badge->setObjectName(spinning ? u"sectionSpinner"_s : u"sectionCount"_s);
    badge->setStyleSheet(u"color: %1; background: %2; border-radius: 4px; padding: 0 5px; font-weight: bold;"_s.arg(
        cssColor(accent), cssColor(withAlpha(accent, 0.2))));
    row->addWidget(heading);
    row->addStretch(1);
    row->addWidget(badge);
    column->addLayout(row);
    return badge;
}

QLabel* CompositorLiveCaptureBrowserView::addEmptyState(QVBoxLayout* column, const BrowserLooks& looks,
                                                        const QString& text)
{
    auto* empty = new QLabel(text);
    empty->setObjectName(u"emptyState"_s);
    empty->setWordWrap(true);
    // The empty text uses the secondary colour at 80 % alpha.
    empty->setStyleSheet(u"color: %1;"_s.arg(cssColor(withAlpha(looks.secondary, 0.8))));
    column->addWidget(empty);
    return empty;
}

// The key names everything the rows show, in order. isScanningNDI_ is left out, so a scan starting
// or ending over the same sources leaves the key equal and skips the rebuild.
QString CompositorLiveCaptureBrowserView::contentKey() const
{
    QStringList key;
    if (options_.cameras) {
        for (const devices::VideoCaptureDeviceInfo& device : options_.cameras->availableDevices())
            key << u"cam"_s << device.id << device.name;
        for (const devices::VideoCaptureDeviceInfo& device : options_.cameras->lostDevices())
            key << u"lost"_s << device.name;
        // The refresh shows only over an empty list (a spinner for the empty state).
        key << QString::number(options_.cameras->isRefreshing() && options_.cameras->availableDevices().isEmpty()) +
                   QString::number(static_cast<int>(options_.cameras->authorizationStatus()));
    }
    for (const devices::SyphonServerInfo& server : options_.pipeWire->availableServers())
        key << u"pw"_s << server.id << server.name << server.appName;
    key << u"ndi"_s << ndiSources_;
    for (const model::CompositionTrack& track : model_.timeline().tracks)
        key << u"track"_s << track.id.toString() << track.name;
    // The fields are joined with a NUL character, so neighbouring fields cannot run together into
    // an equal key. For example, "ab","c" and "a","bc" join differently.
    return key.join(QChar(0));
}

void CompositorLiveCaptureBrowserView::showNDIScanning()
{
    // Updates only the NDI badge and the empty text, from the current scan state; this runs on
    // both the early-return path and the full-build path of rebuild.
    ndiBadge_->setText(isScanningNDI_ ? u"…"_s : QString::number(ndiSources_.size()));
    ndiBadge_->setObjectName(isScanningNDI_ ? u"sectionSpinner"_s : u"sectionCount"_s);
    // ndiEmpty_ is null when sources exist, since no empty label was made for them.
    if (ndiEmpty_)
        ndiEmpty_->setVisible(!isScanningNDI_);
}

void CompositorLiveCaptureBrowserView::rebuild()
{
    // Building the rows is the tab's dearest work: a refresh that finds what
    // is shown already redraws nothing but the NDI spinner.
    QString key = contentKey();
    // ndiBadge_ is null until the first full build, which forces that build even if the key
    // happened to match.
    if (ndiBadge_ && key == builtKey_) {
        showNDIScanning();
        return;
    }
    builtKey_ = std::move(key);
    const BrowserLooks& looks = theming_->looks();
    // The old layout is deleted first so a new QVBoxLayout can be set on list_; only widget
    // children are deleted afterwards, which removes every row and label.
    delete list_->layout();
    for (QObject* child : list_->children()) {
        if (child->isWidgetType())
            delete child;
    }
    auto* column = new QVBoxLayout(list_);
    column->setContentsMargins(6, 8, 6, 8);
    column->setSpacing(12);
    // Captures column and looks by reference; it is only called within this rebuild, while both
    // are alive.
    const auto row = [&](const QString& key, const QString& title, const QString& subtitle, const QString& badge,
                         const QColor& accent, std::function<void()> add, std::function<QString()> payload) {
        SourceItemRow::Content content;
        content.key = key;
        content.title = title;
        content.subtitle = subtitle;
        content.badge = badge;
        content.accent = accent;
        content.tooltip = u"Double-click or drag to add live feed to Stage Compositor timeline"_s;
        content.addTooltip = u"Add live feed to timeline at playhead"_s;
        column->addWidget(new SourceItemRow(std::move(content), looks.primary, looks.secondary, std::move(add),
                                            std::move(payload)));
    };
    const QColor green = system_color::green();
    const QColor cyan = system_color::cyan();
    const QColor orange = system_color::orange();
    StageCompositorViewModel& model = model_;

    const QList<devices::VideoCaptureDeviceInfo> cameras =
        options_.cameras ? options_.cameras->availableDevices() : QList<devices::VideoCaptureDeviceInfo>();
    // The badge spins only while cameras are refreshing and none is listed yet, matching the key's
    // first digit.
    addSection(column, looks, u"CAMERAS & CAPTURE CARDS"_s, green, QString::number(cameras.size()),
               options_.cameras && options_.cameras->isRefreshing() && cameras.isEmpty());
    for (const devices::VideoCaptureDeviceInfo& device : cameras) {
        // Row keys are prefixed by kind ("cam:", "syphon:", "ndi:", "router:") so that ids from
        // different sources cannot collide.
        row(u"cam:"_s + device.id, device.name, u"V4L2 • Hardware"_s, u"CAM"_s, green,
            [&model, device] {
                (void)addBrowserSource(model, captureDeviceSource(device.id, device.name),
                                       QString::fromLatin1(kAddCaptureDeviceAction));
            },
            [device] { return cameraPayload(device.id, device.name); });
    }
    // A device that went away is named, not offered: its feed would be black.
    const QList<devices::VideoCaptureDeviceInfo> lost =
        options_.cameras ? options_.cameras->lostDevices() : QList<devices::VideoCaptureDeviceInfo>();
    for (const devices::VideoCaptureDeviceInfo& device : lost) {
        auto* gone = new QLabel(u"%1 was disconnected"_s.arg(device.name));
        gone->setObjectName(u"lostDevice"_s);
        gone->setWordWrap(true);
        gone->setStyleSheet(u"color: %1;"_s.arg(cssColor(system_color::orange())));
        column->addWidget(gone);
    }
    // The empty state is held back while a refresh runs over an empty list, since the spinner
    // covers that case. A denied authorization gets its own text.
    if (cameras.isEmpty() && !(options_.cameras && options_.cameras->isRefreshing())) {
        const bool denied =
            options_.cameras && options_.cameras->authorizationStatus() == devices::CaptureAuthorization::denied;
        addEmptyState(column, looks,
                      denied ? u"Camera access denied: this user may not open the video devices"_s
                             : u"No camera or capture card detected"_s);
    }

    const std::vector<devices::SyphonServerInfo>& servers = options_.pipeWire->availableServers();
    addSection(column, looks, u"PIPEWIRE VIDEO SOURCES"_s, cyan, QString::number(servers.size()), false);
    for (const devices::SyphonServerInfo& server : servers) {
        // A server with no app name shows the generic subtitle "PipeWire Source".
        row(u"syphon:"_s + server.id, server.name, server.appName.isEmpty() ? u"PipeWire Source"_s : server.appName,
             u"PIPEWIRE"_s, cyan,
            [&model, server] {
                (void)addBrowserSource(model, pipeWireSource(server.name, server.appName),
                                       QString::fromLatin1(kAddPipeWireAction));
            },
            [server] { return pipeWirePayload(server.name, server.appName); });
    }
    if (servers.empty())
        addEmptyState(column, looks, u"No PipeWire video sources detected"_s);

    // The badge is kept so later scan state changes can update it without a rebuild.
    ndiBadge_ = addSection(column, looks, u"NDI NETWORK SOURCES"_s, orange, QString::number(ndiSources_.size()),
                           isScanningNDI_);
    for (const QString& source : std::as_const(ndiSources_)) {
        row(u"ndi:"_s + source, source, u"NDI Video Stream"_s, u"NDI"_s, orange,
            [&model, source] {
                (void)addBrowserSource(model, ndiSource(source), QString::fromLatin1(kAddNDIAction));
            },
            [source] { return ndiPayload(source); });
    }
    // Reset first because the label from the last build was deleted above; it stays null when
    // there are sources.
    ndiEmpty_ = nullptr;
    if (ndiSources_.isEmpty())
        ndiEmpty_ = addEmptyState(column, looks, u"No NDI sources found on network"_s);
    // Hides the "no sources" text while a scan is running.
    showNDIScanning();

    const std::vector<model::CompositionTrack>& tracks = model_.timeline().tracks;
    // The count includes the dummy row: for example, three tracks show "4".
    addSection(column, looks, u"TRACK ROUTERS & DUMMY PIPS"_s, cyan, QString::number(tracks.size() + 1), false);
    row(u"router:dummy"_s, u"Offline Dummy Layer"_s, u"Pre-build PIPs with Test Patterns"_s, u"DUMMY"_s,
         system_color::purple(),
        [&model] {
            (void)model.addTrackRouterLayer(std::nullopt, u"Dummy Layer"_s, model::GeneratorPatternType::colorBarsSMPTE);
        },
        [] { return dummyPayload(); });
    for (const model::CompositionTrack& track : tracks) {
        const QUuid trackID = track.id;
        // The router key uses the track's UUID in upper case without braces.
        row(u"router:"_s + trackID.toString(QUuid::WithoutBraces).toUpper(), u"Route: "_s + track.name,
             u"1-to-Many Feed • Zero Duplicate GPU"_s, u"ROUTER"_s, cyan,
            [&model, trackID] {
                (void)model.addTrackRouterLayer(trackID, u"Router"_s, model::GeneratorPatternType::colorBarsSMPTE);
            },
            [trackID] { return routerPayload(trackID); });
    }
    column->addStretch(1);
    // Only cameras, PipeWire sources and NDI streams count as feeds; lost devices, routers and the
    // dummy do not. For example, 2 cameras, 1 source and 0 streams give "3 live feeds available".
    const qsizetype feeds = cameras.size() + static_cast<qsizetype>(servers.size()) + ndiSources_.size();
    footerCount_->setText(QString::number(feeds) + u" live feeds available"_s);
}

}  // namespace tv::ui
