/*
 * Runs SDI output from the main thread. The constructor fills in any missing options and opens the
 * card. startOutput keeps the screens awake, starts the card and starts a heartbeat that measures
 * the time since the last displayed frame. A stall or a failed start turns failover on and
 * schedules reopens through the back-off. Completions from the card's thread are posted back and
 * applied only while their start generation still matches, so a stop or reopen makes older posts
 * harmless. Every published property goes through a setter that emits its signal only on a real
 * change.
 */
#include "output/DeckLinkSDIManager.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/PixelBuffer.h"
#include "output/DisplaySleepInhibitor.h"
#include "output/MockDeckLinkOutput.h"
#include "platform/QTimerStepScheduler.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <mutex>
#include <utility>

namespace tv::output {

using diagnostics::AppLogger::deckLink;
using diagnostics::ErrorSeverity;
using diagnostics::KnownErrorCategory;

namespace {

const QString kInitializationFailedLog = QStringLiteral("DeckLink Initialization Failed or No SDK Available.");
const QString kInitializationFailedReport = QStringLiteral(
    "DeckLink SDI initialization failed or no Blackmagic hardware/SDK available. Running in stub mode.");
const QString kStartFailedTitle = QStringLiteral("DeckLink Output Didn't Start");
const QString kStalledTitle = QStringLiteral("DeckLink Output Stalled");
const QString kStalledMessage =
    QStringLiteral("SDI frame delivery stopped. Attempting to automatically reopen the DeckLink device.");

// Only the exact value "1" counts; any other value, or none, makes useMockCardForTesting return
// false and change nothing.
bool underTestHarness() { return qEnvironmentVariable("TV_TEST_HARNESS") == QLatin1String("1"); }

// The type-level availability the sinks read on their own queues.
std::mutex& availabilityLock()
{
    // Function-local statics exist on first use from any thread, even before the shared manager is
    // made; initializeDevice writes the flag under this lock and isDeckLinkAvailableForSinks reads
    // it.
    static std::mutex lock;
    return lock;
}
bool& availableForSinks()
{
    static bool available = false;  // guarded by availabilityLock()
    return available;
}

}  // namespace

// Each empty option is filled before anything uses it, and the owned scheduler and inhibitor are
// pointed to from options_, so later code never checks them for null. The hand-off must exist
// before initializeDevice, which installs the controller into it.
DeckLinkSDIManager::DeckLinkSDIManager(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    if (!options_.makeController)
        options_.makeController = makeDeckLinkControllerFactory({});
    if (!options_.scheduler) {
        ownedScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        options_.scheduler = ownedScheduler_.get();
    }
    handOff_ = std::make_shared<DeckLinkFrameHandOff>(options_.conversionHelpers);
    if (!options_.sleepInhibitor) {
        ownedInhibitor_ = std::make_unique<DisplaySleepInhibitor>();
        options_.sleepInhibitor = ownedInhibitor_.get();
    }
    initializeDevice();
}

// The handler, which captures this, is cleared before the manager is gone. The driver is then
// taken out of the hand-off and stopped here. The inhibitor is released only if output was still
// started, which balances the inhibit in startOutput.
DeckLinkSDIManager::~DeckLinkSDIManager()
{
    handOff_->setAvailable(false);
    if (DeckLinkController* controller = handOff_->controller())
        controller->setFrameCompletionHandler({});
    // A receiver may still hold the hand-off: it keeps no driver.
    std::unique_ptr<DeckLinkController> driver = handOff_->replaceController(nullptr);
    if (driver)
        driver->stopOutput();
    if (isOutputStarted_)
        options_.sleepInhibitor->release();
}

DeckLinkSDIManager& DeckLinkSDIManager::shared()
{
    // Lives for the rest of the process, like the card it drives.
    static DeckLinkSDIManager* const manager = new DeckLinkSDIManager(Options{});
    return *manager;
}

bool DeckLinkSDIManager::isDeckLinkAvailableForSinks()
{
    const std::lock_guard lock(availabilityLock());
    return availableForSinks();
}

double DeckLinkSDIManager::now() const
{
    // An injected clock replaces the steady clock for heartbeat gaps and frame timestamps alike.
    return options_.clock ? options_.clock() : platform::steadySeconds();
}

diagnostics::ErrorManager& DeckLinkSDIManager::errors() const
{
    return options_.errorManager ? *options_.errorManager : diagnostics::ErrorManager::shared();
}

// ---- opening the card ----

void DeckLinkSDIManager::initializeDevice()
{
    std::unique_ptr<DeckLinkController> controller = options_.makeController();
    const bool initialized = controller->initializeDeckLink();
    // The replaced driver goes outside the card lock. In stub mode the
    // driverless controller is kept; availability and the device name keep
    // what an earlier open found.
    std::unique_ptr<DeckLinkController> replaced = handOff_->replaceController(std::move(controller));
    // The old driver is destroyed here, before the failure report or the availability update.
    replaced.reset();
    if (!initialized) {
        qCInfo(deckLink(), "%s", qUtf8Printable(kInitializationFailedLog));
        // This is logged at info level, and again on every reopen whose open fails.
        errors().report(kInitializationFailedReport, ErrorSeverity::info, KnownErrorCategory::deckLinkUnavailable);
        return;
    }
    DeckLinkController* installed = handOff_->controller();
    const bool available = installed->isDeckLinkAvailable();
    // Availability is published three ways: the main-thread property with its signal, the
    // hand-off's flag, and the process-wide flag that sinks read under its lock.
    setDeckLinkAvailable(available);
    handOff_->setAvailable(available);
    {
        const std::lock_guard lock(availabilityLock());
        availableForSinks() = available;
    }
    // The name is replaced only when the controller reports one; otherwise the earlier name stays.
    if (const std::optional<QString>& name = installed->currentDeviceName())
        setActiveDeviceName(*name);
}

void DeckLinkSDIManager::installCompletionHandler()
{
    DeckLinkController* controller = handOff_->controller();
    if (!controller)
        return;
    // This captures startGeneration_ as it is now, so callers bump the generation before
    // installing, as startOutput and reopenOutput do. showMockFrames reports its completions under
    // the same value.
    const quint64 generation = startGeneration_;
    mockCompletionGeneration_.store(generation);
    // Runs on the card's thread: only posts. A manager destroyed before the
    // post is delivered drops it with its other posted events.
    controller->setFrameCompletionHandler([this, generation](bool displayed, bool lateOrDropped) {
        // The queued call runs on the manager's thread, carrying the generation from install time,
        // and handleFrameCompletion drops it once a later start, reopen or stop has bumped
        // startGeneration_.
        QMetaObject::invokeMethod(
            this, [this, generation, displayed, lateOrDropped] {
                handleFrameCompletion(generation, displayed, lateOrDropped);
            },
            Qt::QueuedConnection);
    });
}

// ---- starting and stopping ----

void DeckLinkSDIManager::startOutput(const QString& reason)
{
    // A second start while running is ignored, reason included, so each inhibit is matched by one
    // release in stopOutput or the destructor.
    if (isOutputStarted_)
        return;
    // The bump happens before any handler is installed, so completions left over from an earlier
    // run are dropped.
    ++startGeneration_;
    options_.sleepInhibitor->inhibit(reason);
    isOutputStarted_ = true;
    setAssertionReason(reason);
    // Without a card, output still counts as started: the inhibitor is held until stopOutput, but
    // no heartbeat, handler or failover runs.
    if (!isDeckLinkAvailable_) {
        // The screens stay awake even without a card.
        setDropoutProtectionActive(false);
        setStatus(kStatusNoDevice);
        return;
    }
    setDropoutProtectionActive(true);
    // The late/dropped count restarts on each start, but not on a reopen.
    setLateOrDroppedFrameCount(0);
    installCompletionHandler();
    startHeartbeat();
    // A missing controller counts as a failed start, just like a start that returns false.
    if (handOff_->withController([](DeckLinkController* controller) { return controller && controller->startOutput(); })) {
        setCarrierLockActive(true);
        setStatus(kStatusLockedGuarded);
        return;
    }
    handleStartFailure();
}

void DeckLinkSDIManager::stopCard()
{
    // Zeroing this first stops showMockFrames from posting completions for a card that is being
    // stopped.
    mockCompletionGeneration_.store(0);
    handOff_->withController([](DeckLinkController* controller) {
        if (controller) {
            controller->stopOutput();
            controller->setFrameCompletionHandler({});
        }
    });
}

void DeckLinkSDIManager::stopOutput()
{
    if (!isOutputStarted_)
        return;
    // The order matters. The card stops and the reopen and heartbeat are cancelled first, and
    // startGeneration_ is bumped after isOutputStarted_ goes false. Any tick, reopen or completion
    // that is already queued then finds a newer generation or an inactive guard, and returns.
    stopCard();
    cancelReconnect();
    // The back-off is reset so that the next failure after a later start waits the first step
    // again.
    backOff_.reset();
    setFailoverActive(false);
    options_.sleepInhibitor->release();
    // Only this bump cancels the heartbeat; the tick that is already scheduled still fires and
    // returns on the mismatch.
    ++heartbeatGeneration_;
    handOff_->releaseConvertedBuffer();
    isOutputStarted_ = false;
    ++startGeneration_;  // completions still queued now change nothing
    setDropoutProtectionActive(false);
    setAssertionReason(QString());
    setStatus(kStatusStandby);
}

QString DeckLinkSDIManager::startFailureDetail() const
{
    // The controller's own error text is used when it has one; otherwise the generic message.
    if (const DeckLinkController* controller = handOff_->controller()) {
        if (const std::optional<QString>& description = controller->lastErrorDescription())
            return *description;
    }
    return kDefaultStartFailure;
}

void DeckLinkSDIManager::handleStartFailure()
{
    const QString detail = startFailureDetail();
    setCarrierLockActive(false);
    setStatus(kStatusNotStartedPrefix + detail);
    // While failover is already on, a failure only updates the status, so no second warning is
    // logged and no extra reopen is scheduled here.
    if (isDeckLinkFailoverActive_)
        return;
    setFailoverActive(true);
    errors().log(ErrorSeverity::warning, KnownErrorCategory::deckLinkUnavailable, kStartFailedTitle,
                 detail + QStringLiteral(" Retrying automatically."), kRetryNow,
                 [self = QPointer<DeckLinkSDIManager>(this)] {
                     if (self)
                         self->retryNow();
                 });
    scheduleReconnect();
}

void DeckLinkSDIManager::retryNow()
{
    // From the error history after output went off, a reopen would start a
    // card that nothing stops any more.
    if (!isOutputStarted_)
        return;
    // The back-off is reset so that, if this reopen fails, the delay before the next attempt is
    // the first step again.
    backOff_.reset();
    reopenOutput();
}

void DeckLinkSDIManager::warnWhenNoCardFor(const QString& outputName)
{
    // This warns only while no card was found, and logs again on every call.
    if (isDeckLinkAvailable_)
        return;
    errors().log(ErrorSeverity::warning, KnownErrorCategory::deckLinkUnavailable, kNoCardTitle,
                 kNoCardMessage.arg(outputName));
}

// ---- the dropout guard ----

void DeckLinkSDIManager::startHeartbeat()
{
    // The bump both names this heartbeat and orphans any earlier tick that is still scheduled.
    const quint64 generation = ++heartbeatGeneration_;
    lastHeartbeatCheckTime_ = now();
    // The start time stands in for a first frame. If output starts at t=10 and nothing is shown,
    // ticks at 10.5 and 11.0 see gaps of 0.5 and 1.0 and stay fresh; the tick at 11.5 sees 1.5,
    // which is over 1.2, and stalls.
    setLastFrameTimestamp(lastHeartbeatCheckTime_);
    consecutiveStallTicks_ = 0;
    scheduleHeartbeatTick(generation);
}

void DeckLinkSDIManager::scheduleHeartbeatTick(quint64 generation)
{
    options_.scheduler->schedule(kHeartbeatInterval, this, [this, generation] {
        // The generation is checked again after checkFrameDelivery, so that if a newer heartbeat
        // was started meanwhile, this chain does not keep going beside it.
        if (generation != heartbeatGeneration_ || !isSDIDropoutProtectionActive_)
            return;
        checkFrameDelivery();
        if (generation == heartbeatGeneration_)
            scheduleHeartbeatTick(generation);
    });
}

void DeckLinkSDIManager::checkFrameDelivery()
{
    if (!isSDIDropoutProtectionActive_)
        return;
    // A card whose start failed shows nothing, so nothing is locked; the
    // start failure's text stays up and its reopen schedule runs recovery.
    const DeckLinkController* controller = handOff_->controller();
    if (!controller || !controller->isOutputting())
        return;
    const double gap = now() - lastFrameTimestamp_;
    // A timestamp of zero or less counts as fresh, so an injected clock that starts at 0 never
    // stalls before a first frame is shown.
    if (lastFrameTimestamp_ <= 0.0 || gap <= kStallThreshold) {
        consecutiveStallTicks_ = 0;
        if (!isCarrierLockActive_) {
            setCarrierLockActive(true);
            setStatus(kStatusLocked);
        }
        return;
    }
    // Only the first stalled tick after a lock counts a dropout event and writes the stall status,
    // e.g. a gap of 1.53 shows as "(1.5s)"; later stalled ticks leave both alone.
    if (isCarrierLockActive_) {
        setCarrierLockActive(false);
        ++detectedDropoutEventsCount_;
        Q_EMIT detectedDropoutEventsCountChanged();
        setStatus(QStringLiteral("SDI WARNING: FRAME DELIVERY STALL DETECTED (%1)")
                      .arg(QString::asprintf("%.1fs", gap)));
    }
    ++consecutiveStallTicks_;
    // Continuing the example above, the stalled ticks at 11.5, 12.0 and 12.5 reach 3, so recovery
    // starts at 12.5. After that, failover is on and further ticks do not enter handleOutputStall
    // again.
    if (consecutiveStallTicks_ >= kStallTicksBeforeRecovery && !isDeckLinkFailoverActive_) {
        handleOutputStall();
        return;
    }
    // A reopen that started but never displays a frame: its third stalled
    // tick asks for the next, longer step, so recovery goes on until a frame
    // is shown or output stops.
    if (consecutiveStallTicks_ == kStallTicksBeforeRecovery && isDeckLinkFailoverActive_ && !isReconnectPending_)
        scheduleReconnect();
}

void DeckLinkSDIManager::handleOutputStall()
{
    // Failover must be on before scheduleReconnect, which returns without it.
    setFailoverActive(true);
    setStatus(kStatusStalled);
    errors().log(ErrorSeverity::warning, KnownErrorCategory::deckLinkUnavailable, kStalledTitle, kStalledMessage,
                 kRetryNow, [self = QPointer<DeckLinkSDIManager>(this)] {
                     if (self)
                         self->retryNow();
                 });
    scheduleReconnect();
}

// ---- recovery ----

void DeckLinkSDIManager::scheduleReconnect()
{
    if (!isDeckLinkFailoverActive_)
        return;
    // next() moves the back-off one step, so each reopen in a row waits longer, until reset()
    // starts it over. The new generation cancels any reopen that is already scheduled, so only the
    // latest one can act.
    const std::chrono::seconds delay = backOff_.next();
    const quint64 generation = ++reconnectGeneration_;
    isReconnectPending_ = true;
    options_.scheduler->schedule(delay, this, [this, generation] {
        if (generation != reconnectGeneration_)
            return;
        isReconnectPending_ = false;
        // A reopen that fires after recovery has cleared failover does nothing.
        if (isDeckLinkFailoverActive_)
            reopenOutput();
    });
}

void DeckLinkSDIManager::cancelReconnect()
{
    // This cancels by the bump alone; the scheduled callback still runs and returns on the
    // mismatch.
    ++reconnectGeneration_;
    isReconnectPending_ = false;
}

void DeckLinkSDIManager::reopenOutput()
{
    // Steps in order: cancel the pending reopen, drop the converted buffer, stop the old card,
    // bump the generation, open a new controller, then install the handler under the new
    // generation. Failover stays on even after a successful start; only a displayed frame clears
    // it.
    cancelReconnect();
    handOff_->releaseConvertedBuffer();
    stopCard();
    ++startGeneration_;  // the old card's completions are stale from here
    initializeDevice();
    installCompletionHandler();
    if (handOff_->withController([](DeckLinkController* controller) { return controller && controller->startOutput(); })) {
        // The stall count starts again from this open; until a frame is
        // shown the lock stays lost.
        consecutiveStallTicks_ = 0;
        return;
    }
    setStatus(kStatusNotStartedPrefix + startFailureDetail());
    // With failover off, as on a mock takeover, a failed start only sets the status, because
    // scheduleReconnect returns.
    scheduleReconnect();
}

// ---- completions ----

void DeckLinkSDIManager::handleFrameCompletion(quint64 generation, bool displayed, bool lateOrDropped)
{
    // Completions from an earlier start, reopen or stop, or any that arrive after output stopped,
    // are dropped.
    if (generation != startGeneration_ || !isOutputStarted_)
        return;
    if (lateOrDropped)
        setLateOrDroppedFrameCount(lateOrDroppedFrameCount_ + 1);
    // A late frame that was still shown both raises the count and restores the lock, so the lock
    // check below sees it as locked.
    if (displayed)
        markCarrierRestored();
    // For example, the first late frame while locked shows "... 1 LATE/DROPPED FRAME" and the
    // second shows "... 2 LATE/DROPPED FRAMES".
    if (lateOrDropped && isCarrierLockActive_)
        setStatus(QStringLiteral("SDI CARRIER LOCK: LOCKED \u2014 %1 LATE/DROPPED FRAME%2")
                      .arg(lateOrDroppedFrameCount_)
                      .arg(lateOrDroppedFrameCount_ == 1 ? QString() : QStringLiteral("S")));
}

void DeckLinkSDIManager::markCarrierRestored()
{
    // Each displayed frame resets the point that the heartbeat measures gaps from.
    setLastFrameTimestamp(now());
    consecutiveStallTicks_ = 0;
    if (!isCarrierLockActive_) {
        setCarrierLockActive(true);
        setStatus(kStatusRestored);
    }
    // When leaving failover, AUTO-RECOVERED replaces the RESTORED status set just above. The
    // back-off restarts, the pending reopen is cancelled and the category's banner is dismissed.
    if (isDeckLinkFailoverActive_) {
        setFailoverActive(false);
        backOff_.reset();
        cancelReconnect();
        setStatus(kStatusAutoRecovered);
        errors().dismissBanner(KnownErrorCategory::deckLinkUnavailable);
    }
}

// ---- frames ----

void DeckLinkSDIManager::pushFrame(std::shared_ptr<const media::PixelBuffer> buffer)
{
    // This runs on the caller's thread and touches none of the manager's main-thread state.
    handOff_->push(std::move(buffer));
}

// ---- test harness ----

bool DeckLinkSDIManager::useMockCardForTesting(const std::optional<QString>& preset)
{
    if (!underTestHarness())
        return false;
    if (preset)
        (void)platform::UserDefaults::standard().setString(DeckLinkController::kFormatPresetKey, *preset);
    // The factory is replaced for the rest of the manager's life, so every later open, including
    // reopens during recovery, builds a mock.
    options_.makeController = [] {
        auto controller = std::make_unique<DeckLinkController>();
        (void)controller->setupMockForTesting(std::nullopt, false);
        return controller;
    };
    if (isOutputStarted_) {
        reopenOutput();  // output already asked for: the mock takes it over
        return true;
    }
    // When output is not started, the current card is stopped and the generation bumped so that
    // stray completions are dropped; the mock then opens, and output stays off until startOutput.
    stopCard();
    ++startGeneration_;
    initializeDevice();
    return true;
}

void DeckLinkSDIManager::showMockFrames(qint64 frames)
{
    // The completions first, without the card lock, as a card reports them
    // on its own thread whatever the driver is doing.
    if (const quint64 generation = mockCompletionGeneration_.load(); generation != 0) {
        // One queued completion is posted per frame, all with the generation read once above. A
        // count of zero or less posts nothing.
        for (qint64 i = 0; i < frames; ++i)
            QMetaObject::invokeMethod(
                this, [this, generation] { handleFrameCompletion(generation, true, false); }, Qt::QueuedConnection);
    }
    // The clock moves when no frame is being scheduled; otherwise at a
    // later call, so that the caller keeps the card's pace.
    pendingMockFrames_.fetch_add(frames);
    (void)handOff_->tryWithController([this](DeckLinkController* controller) {
        // The exchange moves every pending frame at once: 2 frames left over from a call that
        // found the lock busy, plus 3 now, move the mock clock by 5. Without a mock, the exchanged
        // frames are discarded.
        const qint64 shown = pendingMockFrames_.exchange(0);
        if (controller && controller->mockOutput())
            controller->mockAdvanceStreamTimeByFrames(shown);
    });
}

void DeckLinkSDIManager::inspectMockCard(const std::function<void(const MockDeckLinkOutput*)>& look)
{
    handOff_->withController([&look](DeckLinkController* controller) {
        // look receives null when there is no controller or the controller has no mock.
        look(controller ? controller->mockOutput() : nullptr);
    });
}

// ---- published state ----

void DeckLinkSDIManager::setDropoutProtectionActive(bool active)
{
    // The same pattern holds for each setter below: std::exchange stores the new value and returns
    // the old one, and the signal is emitted only when they differ.
    if (std::exchange(isSDIDropoutProtectionActive_, active) != active)
        Q_EMIT isSDIDropoutProtectionActiveChanged();
}

void DeckLinkSDIManager::setCarrierLockActive(bool active)
{
    if (std::exchange(isCarrierLockActive_, active) != active)
        Q_EMIT isCarrierLockActiveChanged();
}

void DeckLinkSDIManager::setAssertionReason(const QString& reason)
{
    if (std::exchange(activePlayoutAssertionReason_, reason) != reason)
        Q_EMIT activePlayoutAssertionReasonChanged();
}

void DeckLinkSDIManager::setStatus(const QString& status)
{
    // Setting the same status again emits nothing.
    if (std::exchange(sdiSignalHealthStatus_, status) != status)
        Q_EMIT sdiSignalHealthStatusChanged();
}

void DeckLinkSDIManager::setLastFrameTimestamp(double seconds)
{
    if (std::exchange(lastFrameTimestamp_, seconds) != seconds)
        Q_EMIT lastFrameTimestampChanged();
}

void DeckLinkSDIManager::setFailoverActive(bool active)
{
    if (std::exchange(isDeckLinkFailoverActive_, active) != active)
        Q_EMIT isDeckLinkFailoverActiveChanged();
}

void DeckLinkSDIManager::setLateOrDroppedFrameCount(qint64 count)
{
    if (std::exchange(lateOrDroppedFrameCount_, count) != count)
        Q_EMIT lateOrDroppedFrameCountChanged();
}

void DeckLinkSDIManager::setDeckLinkAvailable(bool available)
{
    if (std::exchange(isDeckLinkAvailable_, available) != available)
        Q_EMIT isDeckLinkAvailableChanged();
}

void DeckLinkSDIManager::setActiveDeviceName(const QString& name)
{
    if (std::exchange(activeDeviceName_, name) != name)
        Q_EMIT activeDeviceNameChanged();
}

}  // namespace tv::output
