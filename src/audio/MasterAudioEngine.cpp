/*
 * Implements the process-wide audio engine. Every public operation goes through onControlQueue, so
 * playerNodes_, stream_, the mixer format and the device state are touched only on the serial
 * control queue. Opening an output closes the old stream, looks the device up in the backend's
 * list and opens a stream whose render callback drives the mix graph. installMixerTap then adopts
 * the stream's channel count and rate for the mixer and tap, and start begins rendering. Device
 * changes and restarts repeat stop, open, tap and start in that order, then update the nodes and
 * emit didRestart. Failures reach the error manager as queued calls.
 */
#include "audio/MasterAudioEngine.h"

#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/SystemAudioBackend.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cmath>
#include <type_traits>
#include <utility>

namespace tv::audio {

using diagnostics::AppLogger::audio;

const QString MasterAudioEngine::kDidRestartNotification = QStringLiteral("MasterAudioEngineDidRestartNotification");
const QString MasterAudioEngine::kControlQueueLabel = QStringLiteral("com.tessaro.masterAudioEngine.control");
const QString MasterAudioEngine::kStartFailedTitle = QStringLiteral("Audio Engine Failed to Start");
const QString MasterAudioEngine::kDeviceChangeFailedTitle = QStringLiteral("Audio Output Device Change Failed");
const QString MasterAudioEngine::kRestartLogText =
    QStringLiteral("MasterAudioEngine configuration changed, restarting engine and tap...");

namespace {

const QString kStartFailedMessage = QStringLiteral("MasterAudioEngine could not start: %1");
const QString kDeviceChangeFailedMessage = QStringLiteral(
    "Could not route audio to the selected output device (ID %1): %2. Reverted to the previous audio output.");

// Upper bound on a node format's rate; reconnectPlayerNode ignores any format above it.
constexpr double kMaxNodeSampleRate = 768000.0;

// The error texts of the platform layer end with a full stop; the device
// change message adds its own.
QString withoutFinalStop(QString text)
{
    // This is a loop rather than one chop, so every trailing stop goes. "Busy." becomes "Busy",
    // and the message's own ": %2." never ends in two stops.
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

bool usableNodeFormat(const model::AudioFormat& format)
{
    // isfinite rejects NaN and infinite rates before the range checks. For example, 2 channels at
    // 48000 Hz passes, while 0 channels or 1000000 Hz fails.
    return format.channelCount >= 1 && format.channelCount <= AudioPlayerNode::kMaxChannelCount &&
           std::isfinite(format.sampleRate) && format.sampleRate >= 1.0 && format.sampleRate <= kMaxNodeSampleRate;
}

}  // namespace

// A void work function returns nothing. Otherwise the result is built inside the queued task into
// an optional, so Value needs no default constructor, and it is moved out after sync returns.
// Capturing by reference holds up because sync waits for the task.
template <typename Work>
auto MasterAudioEngine::onControlQueue(Work&& work)
{
    using Value = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Value>) {
        controlQueue_.sync([&work] { work(); });
    } else {
        std::optional<Value> value;
        controlQueue_.sync([&work, &value] { value.emplace(work()); });
        return std::move(*value);
    }
}

MasterAudioEngine& MasterAudioEngine::shared()
{
    // The function-local static is initialised once even under concurrent first calls, and this
    // function never deletes the instance. Moving the engine to the application's thread keeps its
    // QObject affinity there even when first use comes from a worker. With no application object
    // it stays on the thread that made it.
    static MasterAudioEngine* const instance = [] {
        auto* engine = new MasterAudioEngine(platform::systemAudioBackend(), Options{});
        if (auto* app = QCoreApplication::instance(); app && engine->thread() != app->thread())
            engine->moveToThread(app->thread());
        return engine;
    }();
    return *instance;
}

MasterAudioEngine::MasterAudioEngine(platform::AudioBackend& backend, Options options, QObject* parent)
    : QObject(parent)
    , backend_(backend)
    , options_(std::move(options))
    , errorManager_(options_.errorManager ? options_.errorManager : &diagnostics::ErrorManager::shared())
    , controlQueue_(kControlQueueLabel)
{
    // A failed open is recorded, not thrown, and start then reports it through lastOutputError_.
    // The tap is installed even without a stream, in the default mixer format.
    controlQueue_.sync([this] {
        if (auto opened = openOutput(kNoDevice); !opened)
            lastOutputError_ = opened.error();
        installMixerTap();
        if (options_.deviceListPollInterval.count() > 0) {
            deviceMonitor_ = std::make_unique<platform::AudioDeviceMonitor>(backend_, options_.deviceListPollInterval);
            auto listening = deviceMonitor_->addListener(
                controlQueue_.context(), [this](const platform::AudioDeviceList& devices) { handleDeviceList(devices); });
            // When the listener cannot be added the monitor is dropped, and only a stream's
            // disconnected error can then trigger a restart.
            if (!listening) {
                qCWarning(audio(), "MasterAudioEngine: the device list cannot be watched: %s",
                          qUtf8Printable(listening.error()));
                deviceMonitor_.reset();
            }
        }
        start();
    });
}

MasterAudioEngine::~MasterAudioEngine()
{
    // No device-list call may start once the queue begins to go away.
    deviceMonitor_.reset();
    // The output is closed before the tap is removed, both inside one queued task, so no restart
    // can run in between.
    controlQueue_.sync([this] {
        closeOutput();
        graph_.setTap(nullptr);
    });
}

void MasterAudioEngine::setNdiManager(std::weak_ptr<MixerTapReceiver> receiver)
{
    const std::lock_guard lock(ndiMutex_);
    ndiManager_ = std::move(receiver);
}

std::shared_ptr<MixerTapReceiver> MasterAudioEngine::ndiManager() const
{
    const std::lock_guard lock(ndiMutex_);
    return ndiManager_.lock();
}

MasterAudioEngine::PlayerNodeEntry MasterAudioEngine::makePlayerNode()
{
    // A node is stereo when the mixer has two or more channels and mono otherwise, at the mixer
    // rate; a 6-channel 48 kHz output gives a 2-channel 48 kHz node. The node joins the graph
    // before it is recorded under its id.
    return onControlQueue([this] {
        const QUuid id = QUuid::createUuid();
        auto node = std::make_shared<AudioPlayerNode>(
            graph_.clock(), model::AudioFormat{mixerChannels_ >= 2 ? 2 : 1, mixerRate_, 0}, mixerRate_);
        graph_.addNode(node);
        playerNodes_.insert(id, node);
        return PlayerNodeEntry{id, std::move(node)};
    });
}

void MasterAudioEngine::removePlayerNode(const QUuid& id)
{
    // A player whose last reference a worker let go of at the exit is
    // released while the QApplication is destroyed, when the control queue
    // runs nothing more: its node stays in the graph, held here, until the
    // process ends, rather than the exit waiting forever.
    if (!controlQueue_.syncCompletes())
        return;
    // take removes the entry, so a second call with the same id finds nothing and returns. The
    // node is stopped before it leaves the graph.
    onControlQueue([&] {
        const auto node = playerNodes_.take(id);
        if (!node)
            return;
        node->stop();
        graph_.removeNode(node);
    });
}

void MasterAudioEngine::reconnectPlayerNode(const QUuid& id, const model::AudioFormat& format)
{
    onControlQueue([&] {
        const auto node = playerNodes_.value(id);
        if (!node)
            return;
        if (!usableNodeFormat(format)) {
            qCWarning(audio(), "MasterAudioEngine: ignored a node format of %lld channels at %g Hz",
                      static_cast<long long>(format.channelCount), format.sampleRate);
            return;
        }
        // Playback resumes only for a node that was playing. mixerRate_ is passed so the node
        // converts to the current output rate.
        const bool wasPlaying = node->isPlaying();
        if (wasPlaying)
            node->stop();
        node->reconnect(format, mixerRate_);
        if (wasPlaying)
            node->play();
    });
}

qint64 MasterAudioEngine::outputChannelCount()
{
    return onControlQueue([this] { return stream_ ? qint64(stream_->format().channelCount) : qint64(0); });
}

quint32 MasterAudioEngine::currentDeviceID()
{
    return onControlQueue([this] { return currentDeviceID_; });
}

MasterAudioEngine::Statistics MasterAudioEngine::statistics()
{
    return onControlQueue([this] {
        return Statistics{graph_.statistics(), stream_ ? stream_->underflowCount() : 0};
    });
}

void MasterAudioEngine::selectOutputDevice(quint32 deviceId)
{
    if (deviceId == kNoDevice)
        return;
    // kNoDevice returns before the queue is used. The current-device check runs on the queue
    // because only the queue touches currentDeviceID_.
    onControlQueue([&] {
        if (deviceId == currentDeviceID_)
            return;
        stopOutput();
        // After a failure currentDeviceID_ keeps its old value. The revert target is that device
        // or, when it is 0, the backend's default output. If the revert also fails,
        // lastOutputError_ holds that later text for start's report. The banner always quotes the
        // first failure.
        if (auto routed = openOutput(deviceId); routed) {
            currentDeviceID_ = deviceId;
        } else {
            lastOutputError_ = routed.error();
            quint32 target = currentDeviceID_;
            if (target == kNoDevice) {
                const auto fallback = backend_.defaultOutputDevice();
                target = fallback ? fallback->id : kNoDevice;
            }
            if (target != kNoDevice) {
                if (auto reverted = openOutput(target); !reverted)
                    lastOutputError_ = reverted.error();
            }
            reportError(kDeviceChangeFailedTitle,
                        kDeviceChangeFailedMessage.arg(deviceId).arg(withoutFinalStop(routed.error())));
        }
        // The tap is reinstalled on both paths. If no stream is open, the mixer keeps its previous
        // format and start reports the failure.
        installMixerTap();
        // The scheduled buffers were made for the previous output's rate.
        for (const auto& node : std::as_const(playerNodes_))
            node->setMixerRate(mixerRate_);
        start();
        Q_EMIT didRestart();
    });
}

void MasterAudioEngine::restartAfterConfigurationChange()
{
    // currentDeviceID_ is kept, so the same device, or the default output for 0, is reopened.
    // After start, each node is reconnected with its own output format at the possibly new mixer
    // rate.
    onControlQueue([this] {
        qCInfo(audio(), "%s", qUtf8Printable(kRestartLogText));
        stopOutput();
        // Reopening reads the device's hardware format afresh.
        if (auto reopened = openOutput(currentDeviceID_); !reopened)
            lastOutputError_ = reopened.error();
        installMixerTap();
        start();
        for (const auto& node : std::as_const(playerNodes_)) {
            const model::AudioFormat format = node->outputFormat();
            if (node->isPlaying()) {
                node->stop();
                node->reconnect(format, mixerRate_);
                node->play();
            } else {
                node->reconnect(format, mixerRate_);
            }
        }
        Q_EMIT didRestart();
    });
}

model::Result<void> MasterAudioEngine::openOutput(quint32 deviceId)
{
    // closeOutput runs first, so at most one stream exists at a time. If the device list cannot be
    // read, device stays empty: 2 channels and a rate of 0 are requested, and watchedDevice_ keeps
    // its previous value.
    closeOutput();
    std::optional<platform::AudioDeviceInfo> device;
    if (auto devices = backend_.devices(); devices) {
        device = deviceId == kNoDevice ? platform::defaultOutputDeviceOf(platform::outputDevicesOf(*devices))
                                       : platform::findAudioDevice(*devices, deviceId);
        watchedDevice_ = watchedDeviceIn(*devices, deviceId);
    }
    platform::AudioStreamParameters parameters;
    parameters.deviceId = deviceId;
    parameters.channelCount = device && device->outputChannels > 0 ? device->outputChannels : 2;
    parameters.sampleRate = device ? device->preferredSampleRate : 0;
    parameters.periodFrames = options_.periodFrames;
    parameters.clientName = options_.clientName;
    platform::AudioStreamCallbacks callbacks;
    // The render callback captures only the graph. The error callback is given the control queue's
    // context, so handleStreamError runs there.
    callbacks.render = [graph = &graph_](float* const* channels, int channelCount, int frameCount,
                                          const platform::AudioRenderTime& time) {
        graph->render(channels, channelCount, frameCount, time);
    };
    callbacks.error = [this](const platform::AudioStreamError& error) { handleStreamError(error); };
    callbacks.errorContext = controlQueue_.context();
    auto opened = backend_.openOutputStream(parameters, std::move(callbacks));
    if (!opened)
        return opened.failure();
    stream_ = std::move(*opened);
    return {};
}

void MasterAudioEngine::connectMixerToOutput()
{
    // A stream reporting 0 channels leaves the mixer at its last format, which starts as 2
    // channels at the default rate.
    if (!stream_ || stream_->format().channelCount == 0)
        return;  // no usable output: the mixer keeps its format
    mixerChannels_ = stream_->format().channelCount;
    mixerRate_ = stream_->format().sampleRate;
}

void MasterAudioEngine::installMixerTap()
{
    connectMixerToOutput();
    graph_.setTap(nullptr);
    // The tap fetches the receiver through ndiManager(), under ndiMutex_, so a receiver set or
    // released later needs no new tap.
    graph_.setTap(std::make_unique<MixerTap>(mixerChannels_, mixerRate_, [this] { return ndiManager(); }));
}

void MasterAudioEngine::start()
{
    // No stream means the last open failed, and its text from lastOutputError_ is reported.
    // Rendering is switched on before the stream starts and off again if start fails; success
    // dismisses the disconnected banner.
    if (!stream_) {
        running_.store(false, std::memory_order_release);
        reportError(kStartFailedTitle, kStartFailedMessage.arg(lastOutputError_));
        return;
    }
    graph_.setRendering(true);
    if (auto started = stream_->start(); !started) {
        graph_.setRendering(false);
        running_.store(false, std::memory_order_release);
        reportError(kStartFailedTitle, kStartFailedMessage.arg(started.error()));
        return;
    }
    running_.store(true, std::memory_order_release);
    dismissBanner();
}

void MasterAudioEngine::stopOutput()
{
    // A failed stop is only logged; rendering and the running flag are cleared regardless.
    if (stream_) {
        if (auto stopped = stream_->stop(); !stopped)
            qCWarning(audio(), "MasterAudioEngine: %s", qUtf8Printable(stopped.error()));
    }
    graph_.setRendering(false);
    running_.store(false, std::memory_order_release);
}

void MasterAudioEngine::closeOutput()
{
    stopOutput();
    if (stream_) {
        stream_->close();
        stream_.reset();
    }
}

void MasterAudioEngine::handleStreamError(const platform::AudioStreamError& error)
{
    // This runs on the control queue, where onControlQueue runs inline, so the restart takes place
    // within this call. A stall is only logged.
    switch (error.kind) {
    case platform::AudioStreamError::Kind::disconnected:
        restartAfterConfigurationChange();
        return;
    case platform::AudioStreamError::Kind::stalled:
        qCWarning(audio(), "MasterAudioEngine: %s", qUtf8Printable(error.message));
        return;
    }
}

std::optional<MasterAudioEngine::WatchedDevice>
MasterAudioEngine::watchedDeviceIn(const platform::AudioDeviceList& devices, quint32 deviceId)
{
    // Only output devices are searched, and 0 picks the default output. A missing device gives
    // none, which differs from any present device, so its arrival or loss counts as a change.
    const platform::AudioDeviceList outputs = platform::outputDevicesOf(devices);
    const auto device =
        deviceId == kNoDevice ? platform::defaultOutputDeviceOf(outputs) : platform::findAudioDevice(outputs, deviceId);
    if (!device)
        return std::nullopt;
    return WatchedDevice{device->id, device->outputChannels, device->preferredSampleRate};
}

void MasterAudioEngine::handleDeviceList(const platform::AudioDeviceList& devices)
{
    // Only a change of the device the output follows (its coming, going or
    // format) restarts; an output that failed is tried again only then.
    if (watchedDeviceIn(devices, currentDeviceID_) != watchedDevice_)
        restartAfterConfigurationChange();
}

void MasterAudioEngine::reportError(const QString& title, const QString& message) const
{
    // The manager is checked again inside the queued call because it may be destroyed before that
    // call runs on its own thread. Every report uses the audioDeviceDisconnected category, the
    // same one dismissBanner clears.
    QPointer<diagnostics::ErrorManager> manager = errorManager_;
    if (!manager)
        return;
    QMetaObject::invokeMethod(
        manager.data(),
        [manager, title, message] {
            if (manager) {
                manager->log(diagnostics::ErrorSeverity::error, diagnostics::KnownErrorCategory::audioDeviceDisconnected,
                             title, message);
            }
        },
        Qt::QueuedConnection);
}

void MasterAudioEngine::dismissBanner() const
{
    QPointer<diagnostics::ErrorManager> manager = errorManager_;
    if (!manager)
        return;
    QMetaObject::invokeMethod(
        manager.data(),
        [manager] {
            if (manager)
                manager->dismissBanner(diagnostics::KnownErrorCategory::audioDeviceDisconnected);
        },
        Qt::QueuedConnection);
}

}  // namespace tv::audio
