/*
 * Sends the show's status to one OSC endpoint as a batch of separate datagrams: makeFullStatus
 * builds the messages from ShowControl and an optional compositor, and sendFullStatus encodes
 * them. A serial queue does the sending; it owns the socket and the resolved address in a shared
 * Network object. The main thread only posts work to that queue, and each task holds a weak
 * pointer, so queued work stops once the Network has been released. Status goes out on a repeating
 * timer while enabled and, after a quiet period, whenever playout or compositor state changes.
 * Generation counters let a newer target, timer start or change cancel whatever an older one left
 * pending.
 */
#include "control/osc/OSCFeedbackManager.h"

#include "compositor/StageCompositorViewModel.h"
#include "control/ShowControl.h"
#include "control/osc/OSCParser.h"
#include "diagnostics/AppLogger.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SerialQueue.h"
#include "platform/UserDefaults.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QUdpSocket>

#include <algorithm>

namespace tv::control {

namespace {

std::chrono::nanoseconds toDuration(double seconds)
{
    // Truncates to whole nanoseconds. E.g. 0.25 s gives 250000000 ns.
    return std::chrono::nanoseconds(static_cast<std::int64_t>(seconds * 1e9));
}

OSCMessage statusMessage(const char* name, OSCArgument value)
{
    // E.g. the name "volume" gives the address /tessaro/status/volume, with the value as its only
    // argument.
    return {QStringLiteral("/tessaro/status/") + QLatin1String(name), {std::move(value)}};
}

// Booleans are sent as the int 0 or 1.
OSCArgument flag(bool on) { return OSCArgument::makeInt(on ? 1 : 0); }

}  // namespace

std::vector<OSCMessage> makeFullStatus(ShowControl& show, const compositor::StageCompositorViewModel* compositor)
{
    const auto& items = show.items();
    const std::optional<model::PlaylistItem> onAir = show.onAirCue();
    // Finds a cue's position by its id; gives none when the id is not in the list.
    auto indexOf = [&](const QUuid& id) -> std::optional<qsizetype> {
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto& cue) { return cue.id == id; });
        return found == items.end() ? std::nullopt : std::optional<qsizetype>(found - items.begin());
    };
    // Cue numbers are 1-based. The number 0 means nothing is on air, or the on-air cue is no
    // longer in the list.
    qint32 position = 0;
    if (onAir) {
        if (const auto index = indexOf(onAir->id))
            position = static_cast<qint32>(*index + 1);
    }
    // Next and previous are taken around the on-air cue, otherwise around the selected cue. E.g.
    // an on-air cue at index 2 of 5 gives the names at indices 3 and 1.
    std::optional<qsizetype> base;
    if (position != 0) {
        base = position - 1;
    } else if (const auto selected = show.selectedItem()) {
        base = indexOf(selected->id);
    }
    const QString none = QStringLiteral("NONE");
    QString nextName = none;
    QString previousName = none;
    if (base) {
        // At either end of the list the neighbour's name stays NONE.
        if (*base + 1 < qsizetype(items.size()))
            nextName = items[static_cast<size_t>(*base + 1)].name;
        if (*base > 0)
            previousName = items[static_cast<size_t>(*base - 1)].name;
    }
    float remaining = 0.0f;
    float elapsed = 0.0f;
    if (onAir) {
        const double t = show.programTime();
        // The end is the out point, otherwise the duration, otherwise 0. Both figures are clamped
        // at 0; e.g. an out point of 10 s at time 12 s gives 0 remaining.
        const double end = onAir->outPoint.value_or(onAir->duration.value_or(0.0));
        remaining = static_cast<float>(std::max(0.0, end - t));
        elapsed = static_cast<float>(std::max(0.0, t - onAir->inPoint));
    }
    std::vector<OSCMessage> messages;
    // Reserves room for 22 messages, one per status field below.
    messages.reserve(22);
    messages.push_back(statusMessage("currentCueNumber", OSCArgument::makeInt(position)));
    messages.push_back(statusMessage("currentCueID", OSCArgument::makeString(onAir ? onAir->cueID : QString())));
    messages.push_back(statusMessage("currentCueName", OSCArgument::makeString(onAir ? onAir->name : none)));
    messages.push_back(statusMessage("nextCueName", OSCArgument::makeString(nextName)));
    messages.push_back(statusMessage("previousCueName", OSCArgument::makeString(previousName)));
    messages.push_back(statusMessage("timeRemaining", OSCArgument::makeFloat(remaining)));
    messages.push_back(statusMessage("elapsedTime", OSCArgument::makeFloat(elapsed)));
    // Playing reports 1 only while a cue is also on air.
    messages.push_back(statusMessage("isPlaying", flag(show.isProgramPlaying() && onAir)));
    messages.push_back(statusMessage("isPaused", flag(show.isProgramPaused())));
    messages.push_back(statusMessage("blackout", flag(show.isOn(ShowToggle::blackout))));
    messages.push_back(statusMessage("freeze", flag(show.isOn(ShowToggle::freeze))));
    messages.push_back(statusMessage("ftb", flag(show.isOn(ShowToggle::fadeToBlack))));
    messages.push_back(statusMessage("mute", flag(show.isOn(ShowToggle::mute))));
    messages.push_back(statusMessage("showLocked", flag(show.isShowModeLocked())));
    messages.push_back(statusMessage("volume", OSCArgument::makeFloat(show.masterVolume())));
    messages.push_back(statusMessage("autoPlay", flag(show.isOn(ShowToggle::autoPlay))));
    messages.push_back(statusMessage("projectOutput", flag(show.isProjectOutputActive())));
    messages.push_back(statusMessage("previewPlaying", flag(show.isPreviewPlaying())));
    // Without a compositor, all four compositor fields report 0.
    messages.push_back(statusMessage("compositor/isPlaying", flag(compositor && compositor->isScrubPlaying())));
    messages.push_back(statusMessage("compositor/time",
                                     OSCArgument::makeFloat(compositor ? float(compositor->scrubTime()) : 0.0f)));
    messages.push_back(statusMessage(
        "compositor/duration", OSCArgument::makeFloat(compositor ? float(compositor->timeline().duration()) : 0.0f)));
    messages.push_back(statusMessage("compositor/loop", flag(compositor && compositor->isLoopPlaybackEnabled())));
    return messages;
}

// Atomic because queued tasks increment the counters while the main thread reads them. Each queued
// send holds its own shared reference to them.
struct OSCFeedbackManager::Counters {
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> failed{0};
};

// Lives on the queue: after construction, only queued tasks read or write these fields.
struct OSCFeedbackManager::Network {
    std::unique_ptr<QUdpSocket> socket;
    // The generation of the connectTarget call that set this target. A late lookup started for an
    // older target compares against it and is ignored.
    quint64 generation = 0;
    std::optional<QHostAddress> address;  // none while a name resolves, or when it did not
    quint16 port = 0;
};

OSCFeedbackManager::OSCFeedbackManager(Options options, QObject* parent)
    : QObject(parent),
      options_(options),
      counters_(std::make_shared<Counters>()),
      queue_(std::make_unique<platform::SerialQueue>(QString::fromLatin1(kQueueLabel),
                                                     platform::SerialQueue::Priority::utility)),
      network_(std::make_shared<Network>())
{
    // Without an injected scheduler, the manager owns a QTimer-based one.
    if (!options_.scheduler)
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
    const platform::UserDefaults& stored = defaults();
    isEnabled_ = stored.boolValue(QString::fromLatin1(kEnabledKey)).value_or(true);
    targetIP_ = stored.stringValue(QString::fromLatin1(kTargetIPKey)).value_or(QStringLiteral("127.0.0.1"));
    const auto port = stored.integerValue(QString::fromLatin1(kTargetPortKey));
    // A stored port out of range falls back to the default. E.g. 70000 or -1 gives kDefaultPort.
    targetPort_ = port && *port >= 0 && *port <= 65535 ? quint16(*port) : kDefaultPort;
    // The target's task is queued before the timer starts, so on the serial queue it runs ahead of
    // every send.
    connectTarget();
    if (isEnabled_)
        startStatusTimer();
}

OSCFeedbackManager::~OSCFeedbackManager()
{
    // The Network is moved into a queued task and released there, after all earlier tasks have
    // run. sync waits for that task, so no task still uses the Network when the queue is reset.
    queue_->sync([network = std::move(network_)]() mutable { network.reset(); });
    queue_.reset();
}

platform::StepScheduler& OSCFeedbackManager::scheduler() const
{
    return options_.scheduler ? *options_.scheduler : *ownScheduler_;
}

platform::UserDefaults& OSCFeedbackManager::defaults() const
{
    return options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
}

std::uint64_t OSCFeedbackManager::sentDatagrams() const { return counters_->sent.load(); }

std::uint64_t OSCFeedbackManager::failedSends() const { return counters_->failed.load(); }

void OSCFeedbackManager::setIsEnabled(bool on)
{
    isEnabled_ = on;
    // The setting is written even when it is unchanged. Each true restarts the timer under a new
    // generation, which ends the old tick chain.
    Q_EMIT isEnabledChanged();
    (void)defaults().setBool(QString::fromLatin1(kEnabledKey), on);
    if (on)
        startStatusTimer();
    else
        stopStatusTimer();
}

void OSCFeedbackManager::setTargetIP(const QString& host)
{
    targetIP_ = host;
    Q_EMIT targetIPChanged();
    (void)defaults().setString(QString::fromLatin1(kTargetIPKey), host);
    // Each change resolves the target again, even when the host is set to the same value.
    connectTarget();
}

void OSCFeedbackManager::setTargetPort(quint16 port)
{
    targetPort_ = port;
    Q_EMIT targetPortChanged();
    (void)defaults().setInteger(QString::fromLatin1(kTargetPortKey), port);
    connectTarget();
}

void OSCFeedbackManager::setCompositor(compositor::StageCompositorViewModel* compositor)
{
    // Old connections are dropped first, so switching compositors never leaves two of them feeding
    // playoutChanged.
    for (const auto& connection : compositorConnections_)
        disconnect(connection);
    compositorConnections_.clear();
    compositor_ = compositor;
    if (!compositor)
        return;
    // Both compositor signals go through the debounced playoutChanged.
    compositorConnections_.push_back(connect(compositor, &compositor::StageCompositorViewModel::isScrubPlayingChanged,
                                             this, [this] { playoutChanged(); }));
    compositorConnections_.push_back(connect(compositor,
                                             &compositor::StageCompositorViewModel::isLoopPlaybackEnabledChanged, this,
                                             [this] { playoutChanged(); }));
}

void OSCFeedbackManager::connectTarget()
{
    // The generation is taken on the main thread and then stamped into the Network by the task. A
    // lookup started for an earlier target therefore sees a different value and leaves the address
    // alone.
    const quint64 generation = ++connectGeneration_;
    hasTarget_ = targetPort_ != 0;  // port 0 is no endpoint: nothing goes out
    if (!hasTarget_)
        return;
    const QString host = targetIP_;
    const quint16 port = targetPort_;
    // QHostInfo delivers the lookup result in the thread of this context object, alongside the
    // queue's other accesses to the Network.
    QObject* context = queue_->context();
    queue_->async([weak = std::weak_ptr(network_), generation, host, port, context] {
        const auto network = weak.lock();
        if (!network)
            return;
        network->generation = generation;
        network->port = port;
        // The old address and socket are cleared first. Sends queued before the new address is
        // known are then dropped instead of going to the old target.
        network->address.reset();
        network->socket.reset();
        QHostAddress address;
        // A literal address needs no lookup and is ready at once.
        if (address.setAddress(host)) {
            network->address = address;
            return;
        }
        // Digits and dots that are no address yet are one being typed, not a
        // host name: looking each keystroke up would only ask the resolver
        // about "10." and the like and leave those lookups running.
        if (std::all_of(host.cbegin(), host.cend(), [](QChar c) { return c.isDigit() || c == u'.'; }))
            return;
        QHostInfo::lookupHost(host, context, [weak, generation](const QHostInfo& info) {
            const auto network = weak.lock();
            if (!network || network->generation != generation)
                return;
            for (const QHostAddress& found : info.addresses()) {
                // Takes the first IPv4 address, or else the first address of any protocol. E.g.
                // [IPv6 a, IPv6 b] picks a, and [IPv6 a, IPv4 c] picks c.
                if (found.protocol() == QAbstractSocket::IPv4Protocol || !network->address)
                    network->address = found;
                if (found.protocol() == QAbstractSocket::IPv4Protocol)
                    break;
            }
            // A failed lookup leaves no address, so status is dropped until the target changes.
            if (!network->address)
                qCCritical(diagnostics::AppLogger::externalControl()).noquote()
                    << QStringLiteral("[OSCFeedbackManager] Send error: %1").arg(info.errorString());
        });
    });
}

void OSCFeedbackManager::startStatusTimer()
{
    // A new generation orphans any tick already scheduled: that closure sees the mismatch and
    // stops rescheduling.
    const quint64 generation = ++timerGeneration_;
    timerRunning_ = true;
    scheduleTick(generation);
}

void OSCFeedbackManager::stopStatusTimer()
{
    ++timerGeneration_;
    timerRunning_ = false;
}

void OSCFeedbackManager::scheduleTick(quint64 generation)
{
    // Each tick reschedules itself only while its generation still matches, so only one chain runs
    // at a time.
    scheduler().schedule(toDuration(kStatusInterval), this, [this, generation] {
        if (generation != timerGeneration_)
            return;
        sendFullStatus();
        scheduleTick(generation);
    });
}

void OSCFeedbackManager::observePlaylistState()
{
    // Earlier observations are dropped before a new one is added for the current show.
    stateCancellables_.clear();
    if (!show_)
        return;
    stateCancellables_.push_back(show_->observePlayoutChanges([this] { playoutChanged(); }));
    // Sends the current state once after the quiet period, without waiting for a change.
    playoutChanged();
}

void OSCFeedbackManager::playoutChanged()
{
    // Debounce: each change takes a new generation, so only the last change of a burst sends. E.g.
    // changes at 0 and at half the quiet period lead to one send, a full period after the second
    // change.
    const quint64 generation = ++quietGeneration_;
    scheduler().schedule(toDuration(kQuietPeriod), this, [this, generation] {
        if (generation == quietGeneration_)
            sendFullStatus();
    });
}

void OSCFeedbackManager::sendFullStatus()
{
    // Nothing is built or queued while disabled, without a show, or when the port is 0.
    if (!isEnabled_ || !show_ || !hasTarget_)
        return;
    std::vector<QByteArray> datagrams;
    datagrams.reserve(22);
    for (const OSCMessage& message : makeFullStatus(*show_, compositor_.data()))
        datagrams.push_back(OSCParser::encodeMessage(message.address, message.arguments));
    send(std::move(datagrams));
}

void OSCFeedbackManager::send(std::vector<QByteArray> datagrams)
{
    queue_->async([weak = std::weak_ptr(network_), counters = counters_, datagrams = std::move(datagrams)] {
        const auto network = weak.lock();
        // With no address yet, because the name is still resolving or the lookup failed, the
        // datagrams are dropped without being counted.
        if (!network || !network->address)
            return;
        // The socket is made on the first send, and made again after a failure has reset it.
        if (!network->socket)
            network->socket = std::make_unique<QUdpSocket>();
        for (const QByteArray& datagram : datagrams) {
            if (network->socket->writeDatagram(datagram, *network->address, network->port) >= 0) {
                ++counters->sent;
                continue;
            }
            // The console's port is closed: the ICMP answer of an earlier
            // datagram surfaces here, and is no fault of ours.
            if (network->socket->error() == QAbstractSocket::ConnectionRefusedError)
                continue;
            ++counters->failed;
            qCCritical(diagnostics::AppLogger::externalControl()).noquote()
                << QStringLiteral("[OSCFeedbackManager] Send error: %1").arg(network->socket->errorString());
            // After any other error the rest of the batch is dropped, and the next send makes a
            // new socket.
            network->socket.reset();
            return;
        }
    });
}

}  // namespace tv::control
