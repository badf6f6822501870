// The engine's settings, start and stop, the listener with its retry, the
// keyring and the operator's reports. The peer watch, takeover, election
// and broadcast are in StageSyncEnginePeer.cpp.

#include "control/stagesync/StageSyncEngine.h"

#include "control/stagesync/StageSyncChannel.h"
#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncTransport.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SecretStore.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QSysInfo>
#include <QUuid>

#include <chrono>

namespace tv::control {

using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;
using model::SyncRedundancyRole;

namespace {

// Keys of the four settings kept in UserDefaults; the shared secret is not among them and is kept
// through secrets_ instead.
const QString kPeerKey = QStringLiteral("stageSyncPeerIP");
const QString kPortKey = QStringLiteral("stageSyncPort");
const QString kAutoTakeoverKey = QStringLiteral("stageSyncAutoTakeover");
const QString kAutoFencingKey = QStringLiteral("stageSyncAutoFencing");

// Turns a fractional-seconds constant into the scheduler's nanoseconds, rounding to the nearest:
// kMasterTick 0.25 gives 250,000,000 ns.
std::chrono::nanoseconds seconds(double s)
{
    return std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(s));
}

// A stored port outside 1-65535 or not an integer is the default.
quint16 storedPort(const platform::UserDefaults& defaults)
{
    // A missing value and a value outside 1-65535 both fall back, so a stored 70000 or 0 gives
    // kDefaultPort.
    const std::optional<qint64> port = defaults.integerValue(kPortKey);
    if (!port || *port < 1 || *port > 65535)
        return StageSyncEngine::kDefaultPort;
    return static_cast<quint16>(*port);
}

}  // namespace

// Each option left empty is replaced by a default before anything reads it. The monotonic clock
// must be settled before the transport and handshake take copies of it. The role is not loaded
// from settings, so the engine begins standalone and nothing runs until setRole.
StageSyncEngine::StageSyncEngine(Options options)
    : secrets_(options.secrets),
      channel_(std::move(options.channel)),
      defaults_(options.defaults ? options.defaults : &platform::UserDefaults::standard()),
      scheduler_(options.scheduler),
      hostClock_(std::move(options.hostClock)),
      monotonicClock_(std::move(options.monotonicClock)),
      wallClock_(std::move(options.wallClock)),
      errors_(options.errors ? options.errors : &diagnostics::ErrorManager::shared()),
      instanceID_(options.instanceID),
      machineName_(options.machineName)
{
    if (!hostClock_)
        hostClock_ = platform::steadySeconds;
    if (!monotonicClock_)
        monotonicClock_ = platform::steadySeconds;
    if (!wallClock_)
        wallClock_ = [] { return QDateTime::currentDateTimeUtc(); };
    // ownScheduler_ holds a scheduler only when none was injected; after this block scheduler_ is
    // never null.
    if (!scheduler_) {
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        scheduler_ = ownScheduler_.get();
    }
    // An uppercase UUID without braces, made once per engine when none was given.
    if (instanceID_.isEmpty())
        instanceID_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (machineName_.isEmpty())
        machineName_ = QSysInfo::machineHostName();
    // The default transport gets the engine's monotonic clock, so an injected test clock drives
    // both.
    if (!channel_) {
        StageSyncTransport::Options transport;
        transport.monotonicClock = monotonicClock_;
        channel_ = std::make_unique<StageSyncTransport>(std::move(transport));
    }

    // The peer address falls back to kDefaultPeerAddress when none is stored; the two switches
    // default to on.
    peerIPAddress_ = defaults_->stringValue(kPeerKey).value_or(QString::fromLatin1(kDefaultPeerAddress));
    syncPort_ = storedPort(*defaults_);
    isAutoTakeoverEnabled_ = defaults_->boolValue(kAutoTakeoverKey).value_or(true);
    isAutoFencingEnabled_ = defaults_->boolValue(kAutoFencingKey).value_or(true);

    // The handshake is made here and handed to the channel, which uses it on its own queue as
    // well.
    handshake_ = std::make_shared<StageSyncHandshake>(monotonicClock_);
    channel_->setHandshake(handshake_);

    // Channel events are delivered through a QPointer, so an event that arrives after the engine
    // is gone does nothing.
    QPointer<StageSyncEngine> self(this);
    StageSyncChannel::Events events;
    events.listenerState = [self](quint64 generation, std::optional<QString> failure) {
        if (self)
            self->onListenerState(generation, failure);
    };
    events.state = [self](quint64 generation, const model::StageSyncState& state) {
        if (self)
            self->onState(generation, state);
    };
    events.challenged = [self](quint64 generation, const QByteArray& challenge) {
        if (self)
            self->onChallenged(generation, challenge);
    };
    events.authenticationFailed = [self] {
        if (self)
            self->onAuthenticationFailed();
    };
    channel_->setEvents(std::move(events));
    // The keyring read is asynchronous and starts last, once the handshake and event handlers
    // exist; until it answers, secretLoaded_ stays false and a start waits.
    loadSharedSecret();
}

// Bumping both generations makes any tick or listener retry still queued in the scheduler return
// without acting.
StageSyncEngine::~StageSyncEngine()
{
    ++tickGeneration_;
    ++retryGeneration_;
    if (channel_)
        channel_->close();
}

StageSyncStats StageSyncEngine::stats() const { return channel_->stats(); }

playout::Subscription StageSyncEngine::subscribeChanges(std::function<void()> onChange)
{
    // All five connections hang on one child QObject, so deleting it ends them together. The
    // subscription holds it through a QPointer, so after the engine has deleted its child the
    // delete is of null and does nothing.
    auto* guard = new QObject(this);  // deleted by the subscription or with the engine
    connect(this, &StageSyncEngine::roleChanged, guard, onChange);
    connect(this, &StageSyncEngine::peerStateChanged, guard, onChange);
    // The settings a show document keeps.
    connect(this, &StageSyncEngine::peerIPAddressChanged, guard, onChange);
    connect(this, &StageSyncEngine::syncPortChanged, guard, onChange);
    connect(this, &StageSyncEngine::isAutoTakeoverEnabledChanged, guard, onChange);
    QPointer<QObject> weak(guard);
    return playout::Subscription([weak] { delete weak.data(); });
}

// ---- settings ----

void StageSyncEngine::setRole(SyncRedundancyRole role)
{
    // Setting the current role again is a no-op, so it never restarts a running engine. A backup
    // forgets its election time before starting. A master keeps any it already has, since start
    // stamps one only when it is 0. Standalone stops and resets the epoch to 1 and the election
    // time to 0.
    if (role == role_)
        return;
    role_ = role;
    emit roleChanged();
    switch (role) {
    case SyncRedundancyRole::master:
        start();
        break;
    case SyncRedundancyRole::backup:
        setElectedAt(0.0);
        start();
        break;
    case SyncRedundancyRole::standalone:
        stop();
        setCurrentEpoch(1);
        setElectedAt(0.0);
        break;
    }
}

// A new peer drops the channel's peer, the handshake's knowledge of it and the shown connection
// state. The listener keeps running on the same port.
void StageSyncEngine::setPeerIPAddress(const QString& address)
{
    if (address == peerIPAddress_)
        return;
    peerIPAddress_ = address;
    emit peerIPAddressChanged();
    (void)defaults_->setString(kPeerKey, address);
    channel_->resetPeer();
    handshake_->forgetPeer();
    setPeerConnected(false);
    setLastHeartbeat(std::nullopt);
}

void StageSyncEngine::setSyncPort(quint16 port)
{
    // 0 is mapped before the comparison, so setSyncPort(0) while already on the default port does
    // nothing.
    if (port == 0)
        port = kDefaultPort;
    if (port == syncPort_)
        return;
    syncPort_ = port;
    emit syncPortChanged();
    (void)defaults_->setInteger(kPortKey, port);
    channel_->resetPeer();
    // Only a running role rebinds: start stops the old listener and listens on the new port.
    if (role_ != SyncRedundancyRole::standalone)
        start();
}

void StageSyncEngine::setSharedSecret(const QString& secret)
{
    // Only once the keyring has answered does an unchanged text return early. Before that, even
    // the same text marks the secret loaded and outdates the pending keyring read.
    if (secret == sharedSecret_ && secretLoaded_)
        return;
    // A typed secret wins over a keyring answer still on its way.
    ++secretReadGeneration_;
    secretLoaded_ = true;
    // The change signal fires only for new text, but the text is stored and the engine restarted
    // either way.
    const bool changed = secret != sharedSecret_;
    sharedSecret_ = secret;
    if (changed)
        emit sharedSecretChanged();
    // The keyring receives the trimmed text (see storeSharedSecret), while sharedSecret_ keeps the
    // text exactly as given.
    storeSharedSecret(secret);
    if (role_ != SyncRedundancyRole::standalone)
        start();
}

void StageSyncEngine::setAutoTakeoverEnabled(bool on)
{
    if (on == isAutoTakeoverEnabled_)
        return;
    isAutoTakeoverEnabled_ = on;
    emit isAutoTakeoverEnabledChanged();
    (void)defaults_->setBool(kAutoTakeoverKey, on);
}

void StageSyncEngine::setAutoFencingEnabled(bool on)
{
    if (on == isAutoFencingEnabled_)
        return;
    isAutoFencingEnabled_ = on;
    emit isAutoFencingEnabledChanged();
    (void)defaults_->setBool(kAutoFencingKey, on);
}

// ---- keyring ----

void StageSyncEngine::loadSharedSecret()
{
    // Each read and each typed secret bumps this generation, so only the newest read's answer is
    // applied.
    const quint64 generation = ++secretReadGeneration_;
    QPointer<StageSyncEngine> self(this);
    secrets_->read([self, generation](platform::SecretStore::ReadResult result) {
        if (!self || generation != self->secretReadGeneration_)
            return;  // a typed secret came first
        // A failed read is still taken as the answer: the secret counts as loaded with whatever
        // text came back, or an empty one. A start waiting on it then goes ahead instead of
        // waiting for ever.
        if (!result.error.isEmpty()) {
            self->errors_->log(ErrorSeverity::warning, KnownErrorCategory::stageSyncUnauthenticated,
                               QStringLiteral("Stage Sync Shared Secret Unreadable"),
                               QStringLiteral("The shared secret could not be read from the keyring: %1. Enter it "
                                              "again in Preferences → LAN Redundancy if this persists.")
                                   .arg(result.error));
        }
        self->secretLoaded_ = true;
        const QString text = result.text.value_or(QString());
        if (text != self->sharedSecret_) {
            self->sharedSecret_ = text;
            emit self->sharedSecretChanged();
        }
        // Resumes a start that start() deferred while the keyring had not answered; a stop in
        // between clears the flag.
        if (self->startAwaitingSecret_)
            self->start();
    });
}

// A keyring that never answers (locked, with nothing to ask for its
// password) would leave the role set and the engine silently stopped.
void StageSyncEngine::watchSecretRead()
{
    // secretReadWatched_ is never cleared, so one engine arms this watch, and warns, at most once.
    if (secretReadWatched_)
        return;
    secretReadWatched_ = true;
    // After kSecretReadPatience (10 s), it warns only if the keyring is still silent and a start
    // is still waiting; a typed secret or a stop silences it.
    scheduler_->schedule(seconds(kSecretReadPatience), this, [this] {
        if (secretLoaded_ || !startAwaitingSecret_)
            return;
        errors_->log(ErrorSeverity::warning, KnownErrorCategory::stageSyncUnauthenticated,
                     QStringLiteral("Stage Sync Shared Secret Unreadable"),
                     QStringLiteral("The keyring has not answered for %1 seconds; it may be locked. Stage sync starts "
                                    "as soon as it answers.")
                         .arg(kSecretReadPatience));
    });
}

void StageSyncEngine::storeSharedSecret(const QString& text)
{
    // The newest text replaces any text still waiting. Typing "a", "b", "c" while "a" is being
    // written leaves "c" waiting, and "b" is never written.
    pendingSecretWrite_ = text.trimmed();
    if (!secretWriteInFlight_)
        writeNextSecret();
}

// One write at a time, each taking the newest text, so completions that
// arrive out of order cannot leave an older secret stored.
void StageSyncEngine::writeNextSecret()
{
    if (!pendingSecretWrite_)
        return;
    // Taking the text also empties the slot, so the completion callback's call ends the chain when
    // nothing newer arrived.
    const QString text = *std::exchange(pendingSecretWrite_, std::nullopt);
    secretWriteInFlight_ = true;
    QPointer<StageSyncEngine> self(this);
    secrets_->write(text, [self](const QString& error) {
        if (!self)
            return;
        // A failed write still frees the slot and moves on to any newer text.
        self->secretWriteInFlight_ = false;
        if (!error.isEmpty()) {
            self->errors_->log(ErrorSeverity::warning, KnownErrorCategory::stageSyncUnauthenticated,
                               QStringLiteral("Stage Sync Shared Secret Not Stored"),
                               QStringLiteral("The shared secret could not be stored in the keyring: %1. The "
                                              "previously stored secret is kept; this session uses the new one.")
                                   .arg(error));
        }
        self->writeNextSecret();
    });
}

// ---- start and stop ----

void StageSyncEngine::start()
{
    // Stopping first makes start a full restart: old ticks, retries and listener are outdated
    // before new ones begin.
    stop();
    if (role_ == SyncRedundancyRole::standalone)
        return;
    // Before the keyring answers, start only records that it is waiting; the read's callback calls
    // start again.
    if (!secretLoaded_) {
        startAwaitingSecret_ = true;
        watchSecretRead();
        return;
    }
    // Without a usable signing key the engine reports it and stays stopped, with running_ false.
    if (!StageSyncCodec::signingKey(sharedSecret_)) {
        reportMissingSecret();
        return;
    }
    // A successful start clears any earlier missing-secret or unauthenticated banner.
    dismissLater(static_cast<int>(KnownErrorCategory::stageSyncUnauthenticated));
    // The election time is stamped only once, so restarting a master keeps its original election
    // time.
    if (role_ == SyncRedundancyRole::master && electedAt_ == 0.0)
        setElectedAt(hostClock_());
    running_ = true;
    startListener();
    scheduleTick();
}

void StageSyncEngine::stop()
{
    // Clearing the waiting flag keeps a late keyring answer from starting a stopped engine.
    // Zeroing listenGeneration_ makes any late event from the closed listener be ignored.
    startAwaitingSecret_ = false;
    running_ = false;
    ++tickGeneration_;
    ++retryGeneration_;
    listenGeneration_ = 0;
    listenerReady_ = false;
    channel_->close();
    channel_->resetPeer();
    setPeerConnected(false);
    setLastHeartbeat(std::nullopt);
    setDualMasterConflict(false);
    dismissLater(static_cast<int>(KnownErrorCategory::stageSyncDualMaster));
}

quint16 StageSyncEngine::effectivePort() const { return syncPort_ == 0 ? kDefaultPort : syncPort_; }

void StageSyncEngine::startListener()
{
    // Bumping the retry generation cancels a retry already scheduled, so "Retry Now" followed by
    // the timer cannot open two listeners.
    ++retryGeneration_;
    const std::optional<QByteArray> key = StageSyncCodec::signingKey(sharedSecret_);
    if (!key)
        return;
    // Generations are pre-incremented from 0, so the first listener is 1 and 0 always means none.
    listenGeneration_ = ++nextGeneration_;
    listenerReady_ = false;
    channel_->listen(listenGeneration_, effectivePort(), *key);
}

void StageSyncEngine::onListenerState(quint64 generation, const std::optional<QString>& failure)
{
    // An event carries the generation of the listener it came from; one from a listener that has
    // since been replaced or stopped is dropped.
    if (generation == 0 || generation != listenGeneration_)
        return;  // a listener replaced meanwhile
    if (!failure) {
        listenerReady_ = true;
        dismissLater(static_cast<int>(KnownErrorCategory::stageSyncListenerLost));
        return;
    }
    const quint16 port = effectivePort();
    QString message;
    // listenerReady_ tells a listener that had bound and then failed from one that never bound,
    // and so picks the wording.
    if (listenerReady_) {
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[StageSyncEngine] UDP listener failed on port %1: %2").arg(port).arg(*failure);
        message = QStringLiteral("The redundancy sync listener failed on port %1: %2.").arg(port).arg(*failure);
    } else {
        qCCritical(diagnostics::AppLogger::externalControl()).noquote()
            << QStringLiteral("[StageSyncEngine] Failed to create UDP listener on port %1: %2").arg(port).arg(*failure);
        message = QStringLiteral("Could not bind the redundancy sync listener on port %1: %2.").arg(port).arg(*failure);
    }
    // The failed listener is forgotten before the retry, so its later events are ignored.
    listenGeneration_ = 0;
    listenerReady_ = false;
    setPeerConnected(false);
    reportListenerLost(message);
    scheduleListenerRetry();
}

void StageSyncEngine::scheduleListenerRetry()
{
    // The retry waits a fixed kListenerRetry (1 s). When it fires it acts only if it is still the
    // newest retry and the engine still runs in a role.
    if (role_ == SyncRedundancyRole::standalone)
        return;
    const quint64 generation = ++retryGeneration_;
    scheduler_->schedule(seconds(kListenerRetry), this, [this, generation] {
        if (generation == retryGeneration_ && running_ && role_ != SyncRedundancyRole::standalone)
            startListener();
    });
}

void StageSyncEngine::reportListenerLost(const QString& message)
{
    QPointer<StageSyncEngine> self(this);
    // Queued, so the banner is logged on a later turn of the event loop rather than inside the
    // channel's event. Its "Retry Now" action restarts the listener only while the engine still
    // runs in a role.
    QMetaObject::invokeMethod(
        this,
        [self, message] {
            if (!self)
                return;
            self->errors_->log(ErrorSeverity::warning, KnownErrorCategory::stageSyncListenerLost,
                               QStringLiteral("Stage Sync Listener Lost"),
                               message + QStringLiteral(" Retrying automatically."), QStringLiteral("Retry Now"),
                               [self] {
                                   if (self && self->running_ && self->role_ != SyncRedundancyRole::standalone)
                                       self->startListener();
                               });
        },
        Qt::QueuedConnection);
}

void StageSyncEngine::scheduleTick()
{
    // The tick captures the current generation without bumping it. A stop or start bumps it, which
    // ends the old chain. A master ticks every 0.25 s (four broadcasts a second), a backup every
    // 0.5 s.
    const quint64 generation = tickGeneration_;
    const double interval = role_ == SyncRedundancyRole::master ? kMasterTick : kBackupTick;
    scheduler_->schedule(seconds(interval), this, [this, generation] {
        if (generation != tickGeneration_)
            return;
        if (role_ == SyncRedundancyRole::master) {
            broadcastState(std::nullopt);
            refreshPeerConnection();
        } else if (role_ == SyncRedundancyRole::backup) {
            checkHeartbeat();
        }
        // A takeover hook or a fencing may have restarted the engine, which
        // then ticks on its own.
        if (generation == tickGeneration_)
            scheduleTick();
    });
}

// ---- receiving ----

void StageSyncEngine::onState(quint64 generation, const model::StageSyncState& state)
{
    // Only states from the current listener count; an authentic one clears the unauthenticated
    // banner before the peer logic runs.
    if (generation == 0 || generation != listenGeneration_)
        return;
    dismissLater(static_cast<int>(KnownErrorCategory::stageSyncUnauthenticated));
    handlePeerState(state);
}

// A master that has not heard this backup yet (it started, or this one
// did) cannot answer its challenge, and a backup otherwise sends only to
// states it accepted: the acknowledgement answering the master's challenge
// lets both ends learn each other's.
void StageSyncEngine::onChallenged(quint64 generation, const QByteArray& challenge)
{
    // Answers exactly the challenge received, not the peer's latest one.
    if (generation == 0 || generation != listenGeneration_)
        return;
    sendAcknowledgement(challenge);
}

void StageSyncEngine::onAuthenticationFailed()
{
    // The channel counts the failures; they are taken and added up here, so the developer line
    // reports a total.
    unloggedAuthFailures_ += channel_->takeAuthenticationFailures();
    flushAuthenticationLine();

    // The developer line is handled before this throttle, so each failure is counted even when no
    // warning follows. Operator warnings come at most every 5 s: failures at t=0, 1 and 6 warn at
    // 0 and 6.
    const double now = monotonicClock_();
    if (lastAuthFailureReport_ && now - *lastAuthFailureReport_ < kReportThrottle)
        return;
    lastAuthFailureReport_ = now;
    logLater(static_cast<int>(ErrorSeverity::warning), static_cast<int>(KnownErrorCategory::stageSyncUnauthenticated),
             QStringLiteral("Stage Sync Rejected an Unauthenticated Packet"),
             QStringLiteral("A sync packet failed authentication and was dropped. If this persists, confirm Master "
                            "and Backup have the same shared secret configured."),
             false);
}

// At most one developer line a second, with the count since the last one:
// a forging host must not be able to flood the log.
void StageSyncEngine::flushAuthenticationLine()
{
    // Example: a line was written at t=0 and a failure comes at t=0.3. A line is scheduled 0.7 s
    // later, at t=1.0, and further failures before then only add to its count.
    if (unloggedAuthFailures_ == 0)
        return;
    const double now = monotonicClock_();
    if (authLineScheduled_)
        return;  // the scheduled line will carry these too
    if (lastAuthFailureLine_ && now - *lastAuthFailureLine_ < kDeveloperLineThrottle) {
        authLineScheduled_ = true;
        scheduler_->schedule(seconds(*lastAuthFailureLine_ + kDeveloperLineThrottle - now), this, [this] {
            authLineScheduled_ = false;
            writeAuthenticationLine();
        });
        return;
    }
    writeAuthenticationLine();
}

void StageSyncEngine::writeAuthenticationLine()
{
    if (unloggedAuthFailures_ == 0)
        return;
    const double now = monotonicClock_();
    // The count is reset to zero as it is read, so the next line starts a fresh tally.
    lastAuthFailureLine_ = now;
    const std::uint64_t count = std::exchange(unloggedAuthFailures_, 0);
    qCCritical(diagnostics::AppLogger::externalControl()).noquote()
        << QStringLiteral("[StageSyncEngine] Dropped %1 sync packet(s) that failed authentication -- check that "
                          "Master and Backup have matching shared secrets, or this may be a spoofed packet from "
                          "another device on the LAN.")
               .arg(count);
}

// Marks the peer disconnected on every call, even when the operator warning is throttled (5 s
// between warnings).
void StageSyncEngine::reportMissingSecret()
{
    setPeerConnected(false);
    const double now = monotonicClock_();
    if (lastMissingSecretReport_ && now - *lastMissingSecretReport_ < kReportThrottle)
        return;
    lastMissingSecretReport_ = now;
    logLater(static_cast<int>(ErrorSeverity::warning), static_cast<int>(KnownErrorCategory::stageSyncUnauthenticated),
             QStringLiteral("Stage Sync Shared Secret Required"),
             QStringLiteral("Set a matching shared secret on both machines in Preferences → LAN Redundancy before %1 "
                            "can sync. Without one, any device on the network could spoof Master/Backup state.")
                 .arg(toString(role_)),
             false);
}

// ---- helpers ----

void StageSyncEngine::dismissLater(int category)
{
    // Dismissal is queued to a later turn of the event loop and skipped if the engine is gone by
    // then.
    QPointer<StageSyncEngine> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, category] {
            if (self)
                self->errors_->dismissBanner(static_cast<KnownErrorCategory>(category));
        },
        Qt::QueuedConnection);
}

// The log is queued like a dismissal; with demoteAction the banner offers "Demote to Backup",
// which calls demoteToBackup if the engine still exists.
void StageSyncEngine::logLater(int severity, int category, QString title, QString message, bool demoteAction)
{
    QPointer<StageSyncEngine> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, severity, category, title = std::move(title), message = std::move(message), demoteAction] {
            if (!self)
                return;
            std::optional<QString> action;
            std::function<void()> handler;
            if (demoteAction) {
                action = QStringLiteral("Demote to Backup");
                handler = [self] {
                    if (self)
                        self->demoteToBackup();
                };
            }
            self->errors_->log(static_cast<ErrorSeverity>(severity), static_cast<KnownErrorCategory>(category), title,
                               message, std::move(action), std::move(handler));
        },
        Qt::QueuedConnection);
}

QString StageSyncEngine::machineName(const char* fallback) const
{
    // The constructor fills machineName_ with the host name, so the fallback is used only when
    // that name is empty too.
    return machineName_.isEmpty() ? QString::fromLatin1(fallback) : machineName_;
}

void StageSyncEngine::setPeerConnected(bool connected)
{
    // Like the setters below, it emits only on an actual change.
    if (connected == isPeerConnected_)
        return;
    isPeerConnected_ = connected;
    emit isPeerConnectedChanged();
}

void StageSyncEngine::setLastHeartbeat(std::optional<double> monotonic)
{
    lastHeartbeatMonotonic_ = monotonic;
    // Each non-empty heartbeat stamps the wall clock and emits, even if the shown time is equal.
    // Clearing emits only when a time was shown before.
    std::optional<QDateTime> shown = monotonic ? std::optional(wallClock_()) : std::nullopt;
    if (shown == lastHeartbeatTime_ && !monotonic)
        return;
    lastHeartbeatTime_ = std::move(shown);
    emit lastHeartbeatTimeChanged();
}

void StageSyncEngine::setTakeoverAlertTriggered(bool on)
{
    if (on == takeoverAlertTriggered_)
        return;
    takeoverAlertTriggered_ = on;
    emit takeoverAlertTriggeredChanged();
}

void StageSyncEngine::setDualMasterConflict(bool on)
{
    if (on == isDualMasterConflict_)
        return;
    isDualMasterConflict_ = on;
    emit isDualMasterConflictChanged();
}

void StageSyncEngine::setCurrentEpoch(std::uint64_t epoch)
{
    if (epoch == currentEpoch_)
        return;
    currentEpoch_ = epoch;
    emit currentEpochChanged();
}

void StageSyncEngine::setElectedAt(double at)
{
    if (at == electedAt_)
        return;
    electedAt_ = at;
    emit electedAtChanged();
}

// Unlike the other setters there is no comparison: every received state emits peerStateChanged.
void StageSyncEngine::setPeerState(const model::StageSyncState& state)
{
    peerState_ = state;
    emit peerStateChanged();
}

}  // namespace tv::control
