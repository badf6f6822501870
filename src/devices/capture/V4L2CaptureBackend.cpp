/*
 * Finds V4L2 capture nodes by listing the numbered video entries of the device folder, probing
 * each and naming it by its by-id link or by bus info and card. The constructor scans on its own
 * thread. Later refreshes (listDevices, and rescan from the folder watch) run scan() on the probe
 * thread and come back through publish() on the backend's thread. publish() updates the known
 * nodes and permission, compares them with announced_ to signal devices that came or went, and
 * answers the waiting callbacks. probing_ and probeAgain_ keep one probe running at a time and
 * start one more when a request arrives meanwhile. openSession probes the chosen node again and
 * makes a LibavCaptureSession on the "video4linux2" input.
 */
#include "devices/capture/V4L2CaptureBackend.h"

#include "devices/capture/LibavCaptureSession.h"
#include "devices/capture/V4L2NodeProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

namespace tv::devices {

namespace {

// sizeof counts the terminating zero, so sizeof - 1 is the prefix's 5 characters.
constexpr char kNodePrefix[] = "video";
constexpr char kLibavInputFormat[] = "video4linux2";

// "video2" before "video10".
bool nodeOrder(const QString& a, const QString& b)
{
    // "video10".mid(5) is "10", giving 10, so names compare by number and not by text.
    const auto number = [](const QString& name) { return name.mid(int(sizeof kNodePrefix) - 1).toInt(); };
    return number(a) < number(b);
}

}  // namespace

V4L2CaptureBackend::V4L2CaptureBackend(Options options, QObject* parent)
    : CaptureBackend(parent), options_(std::move(options))
{
    // An empty probe is replaced with probeV4L2Node.
    if (!options_.probe)
        options_.probe = probeV4L2Node;
    // Without a given pool the backend makes its own with one thread, so its probes run one after
    // another.
    if (!options_.probeThread) {
        ownProbeThread_ = std::make_unique<QThreadPool>();
        ownProbeThread_->setMaxThreadCount(1);
        ownProbeThread_->setObjectName(QStringLiteral("v4l2.probe"));
        options_.probeThread = ownProbeThread_.get();
    }
    Scan first = scan(options_);
    known_ = std::move(first.nodes);
    // The status is denied only when no capture node was found and at least one node refused: two
    // nodes both refusing gives denied, while one capture node beside a refusing one gives
    // authorized.
    status_ = (known_.empty() && first.deniedNodes > 0) ? CaptureAuthorization::denied
                                                          : CaptureAuthorization::authorized;
    // The first publish then signals only the changes since construction.
    announced_ = known_;
    if (options_.watchForChanges) {
        // The watch covers the folder's entries, so any node added or removed there starts a
        // rescan.
        watcher_.addPath(options_.deviceFolder);
        connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { rescan(); });
    }
}

V4L2CaptureBackend::~V4L2CaptureBackend()
{
    // A probe still running answers nobody: its answer is posted to this.
    if (ownProbeThread_)
        ownProbeThread_->waitForDone();
}

namespace {

// Compares canonical paths, so a by-id link that resolves to the node gives that link's file name;
// the first match in name order wins, and the result is empty when nothing matches.
QString byIdName(const QString& byIdFolder, const QString& nodePath)
{
    const QString canonical = QFileInfo(nodePath).canonicalFilePath();
    const QDir byId(byIdFolder);
    // QDir::System is needed to list links to device nodes, which QDir::Files alone leaves out.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (link.canonicalFilePath() == canonical)
            return link.fileName();
    }
    return {};
}

}  // namespace

V4L2CaptureBackend::Scan V4L2CaptureBackend::scan(const Options& options)
{
    Scan result;
    const QDir folder(options.deviceFolder);
    // QDir::System is needed here because the nodes are device files.
    QStringList names =
        folder.entryList({QString::fromLatin1(kNodePrefix) + QLatin1Char('*')}, QDir::System | QDir::Files);
    // Drops names whose rest is not a number: "video0" stays, while "video" alone and "video-x"
    // go.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString& name) {
                                   bool isNumber = false;
                                   (void)name.mid(int(sizeof kNodePrefix) - 1).toInt(&isNumber);
                                   return !isNumber;
                               }),
                names.end());
    // Sorted so that, for a card with several nodes, the lowest-numbered node is met first and
    // kept.
    std::sort(names.begin(), names.end(), nodeOrder);
    std::set<QString> ids;
    for (const QString& name : names) {
        const QString path = folder.filePath(name);
        // The probe opens the node and can block on this thread.
        V4L2NodeProbe probe = options.probe(path);
        if (probe.outcome == V4L2NodeProbe::Outcome::denied)
            ++result.deniedNodes;
        if (probe.outcome != V4L2NodeProbe::Outcome::capture)
            continue;
        // With no by-id link, the id is the bus info and the card name joined by a space.
        QString id = byIdName(options.byIdFolder, path);
        if (id.isEmpty())
            id = probe.busInfo + QLatin1Char(' ') + probe.card;
        // Two capture nodes of one card without by-id names: the first one
        // stands for the card.
        if (!ids.insert(id).second)
            continue;
        Node node;
        node.path = path;
        node.device.info = VideoCaptureDeviceInfo{id, probe.card, probe.driver, true, false};
        node.device.formats = std::move(probe.formats);
        result.nodes.push_back(std::move(node));
    }
    return result;
}

void V4L2CaptureBackend::rescan()
{
    startProbe();
}

void V4L2CaptureBackend::listDevices(Listed done)
{
    if (probing_) {
        // The running probe may have passed a node plugged in since: the
        // answer comes from the next one.
        next_.push_back(std::move(done));
        probeAgain_ = true;
        return;
    }
    // answering_ is served by the probe that startProbe starts next.
    answering_.push_back(std::move(done));
    startProbe();
}

void V4L2CaptureBackend::startProbe()
{
    // While a probe runs, a new request only sets probeAgain_; publish then starts the next probe.
    if (probing_) {
        probeAgain_ = true;
        return;
    }
    probing_ = true;
    // The QPointer lets the queued answer check that the backend still exists; the options are
    // copied into the task, so the worker never reads the backend's members.
    QPointer<V4L2CaptureBackend> self(this);
    options_.probeThread->start([self, options = options_] {
        Scan found = scan(options);
        // Queued to the backend, so publish runs on the backend's thread and not on the probe
        // thread.
        QMetaObject::invokeMethod(
            self.data(),
            [self, found = std::move(found)]() mutable {
                if (self)
                    self->publish(std::move(found));
            },
            Qt::QueuedConnection);
    });
}

void V4L2CaptureBackend::publish(Scan found)
{
    // probing_ is cleared first so that the follow-up probe below can start.
    probing_ = false;
    known_ = std::move(found.nodes);
    status_ = (known_.empty() && found.deniedNodes > 0) ? CaptureAuthorization::denied
                                                          : CaptureAuthorization::authorized;
    // Copies: the receivers of the signals may ask again.
    const std::vector<Node> current = known_;
    // previous is what the signals last told of; announced_ now holds the current nodes.
    const std::vector<Node> previous = std::exchange(announced_, current);
    // The waiting callbacks are taken out, and those from next_ move into answering_ for the
    // follow-up probe.
    const std::vector<Listed> answering = std::exchange(answering_, std::exchange(next_, {}));
    // The follow-up probe starts before any signal, so probing_ is set again; a receiver that
    // calls listDevices from a signal is queued in next_ for the probe after that.
    if (std::exchange(probeAgain_, false))
        startProbe();
    // Nodes are matched by id only, so a device that keeps its id but moves to another node path
    // raises no signal.
    const auto contains = [](const std::vector<Node>& nodes, const QString& id) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const Node& node) { return node.device.info.id == id; });
    };
    // Disconnections are signalled before connections.
    for (const Node& node : previous) {
        if (!contains(current, node.device.info.id))
            Q_EMIT deviceDisconnected(node.device.info);
    }
    for (const Node& node : current) {
        if (!contains(previous, node.device.info.id))
            Q_EMIT deviceConnected(node.device.info);
    }
    std::vector<CaptureDevice> devices;
    for (const Node& node : current)
        devices.push_back(node.device);
    // Every waiting callback gets the same list and status.
    for (const Listed& done : answering)
        done(devices, status_);
}

std::vector<CaptureDevice> V4L2CaptureBackend::knownCopy() const
{
    std::vector<CaptureDevice> devices;
    devices.reserve(known_.size());
    for (const Node& node : known_)
        devices.push_back(node.device);
    return devices;
}

// Returns the last scan's devices without probing.
std::vector<CaptureDevice> V4L2CaptureBackend::knownDevices()
{
    return knownCopy();
}

std::vector<CaptureDevice> V4L2CaptureBackend::devices()
{
    // Scans on the caller's thread and replaces known_, but changes neither status_ nor
    // announced_, so it raises no signal.
    known_ = scan(options_).nodes;
    return knownCopy();
}

std::optional<CaptureDevice> V4L2CaptureBackend::defaultDevice()
{
    // The default device is the first in node-number order.
    const auto all = devices();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

CaptureAuthorization V4L2CaptureBackend::authorizationStatus()
{
    return status_;
}

void V4L2CaptureBackend::requestAccess(std::function<void(bool granted)> answer)
{
    // Answers at once from the last status; nothing is asked of the user.
    const bool granted = authorizationStatus() == CaptureAuthorization::authorized;
    if (answer)
        answer(granted);
}

std::vector<std::pair<QByteArray, QByteArray>> V4L2CaptureBackend::inputOptions(const CaptureSessionSettings& settings)
{
    std::vector<std::pair<QByteArray, QByteArray>> options;
    if (settings.format) {
        // For example "1920x1080".
        options.emplace_back("video_size", QByteArray::number(settings.format->width) + 'x' +
                                               QByteArray::number(settings.format->height));
        // input_format is set only for fourccs that libavInputFormatName knows.
        if (const QByteArray name = libavInputFormatName(settings.format->pixelFormat); !name.isEmpty())
            options.emplace_back("input_format", name);
    }
    if (settings.frameRate && settings.frameRate->maxFrameRate > 0.0) {
        // 59.94 goes as 60000/1001, as the device lists it.
        const double rate = settings.frameRate->maxFrameRate;
        // For 59.94, rate * 1.001 is 59.99994, which is within 1e-3 of 60, and 59.94 is not whole,
        // so the text is "60000/1001". For 30, 30.03 is not near a whole number, so the text is
        // "30".
        const double ntsc = rate * 1001.0 / 1000.0;
        const QByteArray text = std::abs(ntsc - std::round(ntsc)) < 1e-3 && std::abs(rate - std::round(rate)) > 1e-3
                                    ? QByteArray::number(static_cast<long long>(std::round(ntsc)) * 1000) + "/1001"
                                    : QByteArray::number(rate, 'g', 10);
        options.emplace_back("framerate", text);
    }
    return options;
}

model::Result<std::shared_ptr<CaptureSession>> V4L2CaptureBackend::openSession(const QString& deviceID,
                                                                             const CaptureSessionSettings& settings,
                                                                             platform::SerialQueue& videoDataQueue,
                                                                             CaptureSessionEvents events)
{
    // Looks only in the last scan, so a device not yet scanned fails here.
    const auto node = std::find_if(known_.begin(), known_.end(),
                                   [&](const Node& candidate) { return candidate.device.info.id == deviceID; });
    if (node == known_.end())
        return model::fail(QStringLiteral("no capture device \"%1\"").arg(deviceID));
    // The node must still open and capture; the stream itself is opened by
    // the session's start.
    const V4L2NodeProbe probe = options_.probe(node->path);
    if (probe.outcome != V4L2NodeProbe::Outcome::capture) {
        // A probe error gives strerror's text; a node that opened but does not capture gives the
        // path message.
        return model::fail(probe.error != 0 ? QString::fromLocal8Bit(std::strerror(probe.error))
                                            : QStringLiteral("%1 does not capture video").arg(node->path));
    }
    LibavCaptureReader::Source source;
    source.formatName = kLibavInputFormat;
    source.url = node->path.toLocal8Bit();
    source.options = inputOptions(settings);
    // Reads that do not block let run() see a stop request, and reads with no frame come back as
    // EAGAIN and are retried.
    source.nonBlocking = true;
    // The node path is passed so the session can tell a disconnection from other errors.
    return std::shared_ptr<CaptureSession>(
        std::make_shared<LibavCaptureSession>(std::move(source), node->path, videoDataQueue, std::move(events)));
}

}  // namespace tv::devices
