/*
 * Receives one NDI source into BGRA pixel buffers. connect serialises with disconnect through
 * disconnectLock_, records a generation and then searches without locks. The result is installed
 * only if no later connect or disconnect raised the generation meanwhile. The capture thread it
 * starts polls the receiver, copies frames through a per-size pool and tracks signal loss.
 * disconnectLocked joins that thread before destroying the receiver, and close blocks further
 * connects and waits on searchEnded_ until searches_ is zero.
 */
#include "devices/ndi/NDIInputManager.h"

#include "devices/ndi/NDIReceiveLibrary.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/PixelBuffer.h"
#include "media/PixelBufferPool.h"
#include "platform/SteadySeconds.h"

#include <QMetaObject>
#include <QPointer>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace tv::devices {

namespace {

// Every copied layout has 4 bytes per pixel; this sets row sizes and the step of the red/blue
// swap.
constexpr int kNDIInputManagerBytesPerPixel = 4;
// Linux thread names hold 15 characters.
constexpr std::size_t kThreadNameLength = 15;

bool isRGBOrder(std::uint32_t fourCC)
{
    // Only these two are swapped into BGRA; any other accepted layout is copied as it is.
    return fourCC == static_cast<std::uint32_t>(NDIFourCC::RGBA) || fourCC == static_cast<std::uint32_t>(NDIFourCC::RGBX);
}

}  // namespace

std::shared_ptr<NDIInputManager> NDIInputManager::create(Options options)
{
    return std::make_shared<NDIInputManager>(Private{}, std::move(options));
}

std::shared_ptr<NDIInputManager> NDIInputManager::create() { return create(Options{}); }

NDIInputManager::NDIInputManager(Private, Options options)
    : lib_(options.library ? options.library() : NDIReceiveLibrary::shared()),
      errors_(options.errors ? options.errors : &diagnostics::ErrorManager::shared()),
      clock_(options.clock ? std::move(options.clock) : std::function<double()>(&platform::steadySeconds))
{
    // Registered for the object's whole life so the runtime's shutdown can close this input; the
    // destructor removes it only after its own disconnect.
    registryToken_ = NDIInputRegistry::add([this] { close(); });
}

NDIInputManager::~NDIInputManager()
{
    disconnect(false);
    NDIInputRegistry::remove(registryToken_);
}

bool NDIInputManager::connect(const QString& sourceName, const QString& receiverName)
{
    std::uint64_t generation = 0;
    {
        const std::lock_guard serial(disconnectLock_);
        // The old receiver and thread go first, even when the library is not loaded or the input
        // is closed, so a refused connect still leaves nothing connected.
        disconnectLocked(false);
        if (!lib_.isLoaded())
            return false;
        const std::lock_guard guard(lock_);
        if (isClosed_)
            return false;
        desiredSourceName_ = sourceName;
        // The search's result is checked against this value; any later connect or disconnect
        // increments generation_ and makes it stale.
        generation = ++generation_;
        // Counts this connect until the decrement below; close() waits for the count to reach
        // zero.
        ++searches_;
    }
    // No lock is held while the network is searched: a disconnect meanwhile
    // returns at once and makes this connect stale.
    NDIRecvInstance created = findAndReceive(sourceName, receiverName);
    bool installed = false;
    {
        const std::lock_guard guard(lock_);
        // A disconnect during the search changes generation_, so created stays set and is
        // destroyed below instead of installed.
        if (created && generation == generation_) {
            recvInstance_ = std::exchange(created, nullptr);
            connectedSourceName_ = sourceName;
            isSignalDropped_ = false;
            shouldStop_ = false;
            // Started under lock_: the loop's first locked section waits until recvInstance_ and
            // the names are set.
            captureThread_ = std::thread([this] { captureLoop(); });
            const QByteArray name = (QString::fromLatin1(kThreadPrefix) + sourceName).toUtf8().left(kThreadNameLength);
            pthread_setname_np(captureThread_.native_handle(), name.constData());
            installed = true;
        }
    }
    // std::exchange nulled created when it was installed, so only an overtaken or refused receiver
    // reaches this destroy.
    if (created)
        lib_.recv_destroy(created);  // overtaken while it searched
    {
        const std::lock_guard guard(lock_);
        --searches_;
    }
    searchEnded_.notify_all();
    return installed;
}

NDIRecvInstance NDIInputManager::findAndReceive(const QString& sourceName, const QString& receiverName)
{
    NDIFinderSettings finderSettings;
    finderSettings.showLocalSources = true;
    NDIFindInstance const finder = lib_.find_create_v2(&finderSettings);
    if (!finder)
        return nullptr;
    lib_.find_wait_for_sources(finder, kConnectWaitMs);
    std::uint32_t count = 0;
    const NDISource* const sources = lib_.find_get_current_sources(finder, &count);
    const QByteArray wanted = sourceName.toUtf8();
    const NDISource* match = nullptr;
    // The match is exact on the UTF-8 name and takes the first listed source that has it.
    for (std::uint32_t i = 0; sources && i < count && !match; ++i)
        if (sources[i].name && wanted == QByteArray(sources[i].name))
            match = &sources[i];
    if (!match) {
        lib_.find_destroy(finder);
        return nullptr;
    }
    const QByteArray receiver = receiverName.toUtf8();
    NDIReceiverSettingsV3 settings;
    settings.source = *match;
    settings.colorFormat = kNDIRecvColorFormatBGRXBGRA;
    settings.bandwidth = kNDIRecvBandwidthHighest;
    settings.allowVideoFields = false;
    settings.receiverName = receiver.constData();
    NDIRecvInstance const created = lib_.recv_create_v3(&settings);
    lib_.find_destroy(finder);  // the receiver does not need it
    return created;
}

void NDIInputManager::close()
{
    {
        const std::lock_guard guard(lock_);
        isClosed_ = true;
    }
    disconnect(false);  // a connect that got past the check above is stale from here
    std::unique_lock guard(lock_);
    // The wait releases lock_ while blocked, so a searching connect can take it to decrement
    // searches_ and notify.
    searchEnded_.wait(guard, [this] { return searches_ == 0; });
}

void NDIInputManager::disconnect(bool keepDesiredSource)
{
    const std::lock_guard serial(disconnectLock_);
    disconnectLocked(keepDesiredSource);
}

void NDIInputManager::disconnectLocked(bool keepDesiredSource)
{
    std::thread thread;
    std::shared_ptr<media::PixelBuffer> dropped;
    {
        const std::lock_guard guard(lock_);
        ++generation_;  // a connect still searching installs nothing
        shouldStop_ = true;
        // The frame and the thread are moved into locals so their release and the join happen
        // outside lock_, which the capture loop must take to see shouldStop_.
        dropped = std::move(latestFrame_);
        thread = std::move(captureThread_);
        connectedSourceName_.reset();
        isSignalDropped_ = false;
        if (!keepDesiredSource)
            desiredSourceName_.reset();
    }
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();  // the loop ends by itself when it sees the stop
        else
            thread.join();  // within one capture timeout and one frame
    }
    // Taken only after the thread has stopped or is the current one, so no capture call is running
    // on the receiver when it is destroyed.
    NDIRecvInstance receiver = nullptr;
    {
        const std::lock_guard guard(lock_);
        receiver = std::exchange(recvInstance_, nullptr);
    }
    if (receiver)
        lib_.recv_destroy(receiver);
}

QStringList NDIInputManager::availableSources(std::uint32_t timeoutMs) const
{
    QStringList names;
    // Empty when the library is not loaded or no finder could be made; the finder is destroyed
    // before the list is returned.
    if (!lib_.isLoaded())
        return names;
    NDIFinderSettings settings;
    settings.showLocalSources = true;
    NDIFindInstance const finder = lib_.find_create_v2(&settings);
    if (!finder)
        return names;
    lib_.find_wait_for_sources(finder, timeoutMs);
    std::uint32_t count = 0;
    const NDISource* const sources = lib_.find_get_current_sources(finder, &count);
    for (std::uint32_t i = 0; sources && i < count; ++i)
        if (sources[i].name)
            names.append(QString::fromUtf8(sources[i].name));
    lib_.find_destroy(finder);
    return names;
}

std::shared_ptr<media::PixelBuffer> NDIInputManager::latestFrame() const
{
    const std::lock_guard guard(lock_);
    return latestFrame_;
}

std::optional<QString> NDIInputManager::connectedSourceName() const
{
    const std::lock_guard guard(lock_);
    return connectedSourceName_;
}

std::optional<QString> NDIInputManager::desiredSourceName() const
{
    const std::lock_guard guard(lock_);
    return desiredSourceName_;
}

bool NDIInputManager::isSignalDropped() const
{
    const std::lock_guard guard(lock_);
    return isSignalDropped_;
}

QString NDIInputManager::reportName() const
{
    if (connectedSourceName_)
        return *connectedSourceName_;
    if (desiredSourceName_)
        return *desiredSourceName_;
    return QStringLiteral("NDI");
}

void NDIInputManager::captureLoop()
{
    // The drop timer starts with the loop, so a source that never sends video is reported after
    // kDropSeconds as well.
    double lastFrameTime = clock_();
    NDIRecvInstance receiver = nullptr;
    {
        const std::lock_guard guard(lock_);
        if (shouldStop_ || !recvInstance_)
            return;
        receiver = recvInstance_;
    }
    for (;;) {
        NDIVideoFrameV2 frame;
        frame.fourCC = static_cast<std::uint32_t>(NDIFourCC::BGRA);
        frame.frameRateN = 30;
        frame.frameRateD = 1;
        const std::int32_t type = lib_.recv_capture_v2(receiver, &frame, nullptr, nullptr, kCaptureTimeoutMs);
        if (type == static_cast<std::int32_t>(NDIFrameType::video) && frame.data) {
            lastFrameTime = clock_();
            handleFrame(receiver, frame);
        } else if (clock_() - lastFrameTime > kDropSeconds) {
            const std::lock_guard guard(lock_);
            // Fires once per drop: afterwards latestFrame_ is null and isSignalDropped_ is true,
            // so later timeouts skip this until a frame clears the flag.
            if (latestFrame_ || !isSignalDropped_) {
                latestFrame_.reset();
                isSignalDropped_ = true;
                const QString name = reportName();
                qCCritical(diagnostics::AppLogger::externalControl(),
                           "[NDIInputManager] Video signal dropped for source: %s", qUtf8Printable(name));
                errors_->report(QStringLiteral("NDI video signal dropped for '%1'. Waiting for stream...").arg(name),
                                diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::ndiConnectionLost);
            }
        }
        // Re-read after every capture, so a stop is noticed within one capture timeout plus one
        // frame's handling.
        const std::lock_guard guard(lock_);
        if (shouldStop_ || !recvInstance_)
            return;
        receiver = recvInstance_;
    }
}

void NDIInputManager::handleFrame(NDIRecvInstance receiver, const NDIVideoFrameV2& frame)
{
    {
        const std::lock_guard guard(lock_);
        if (isSignalDropped_) {
            isSignalDropped_ = false;
            qCInfo(diagnostics::AppLogger::externalControl(), "[NDIInputManager] Video signal restored for source: %s",
                   qUtf8Printable(reportName()));
            QPointer<diagnostics::ErrorManager> errors(errors_);
            // The banner is dismissed on the error manager's thread through a queued call; the
            // QPointer skips it if the manager has gone by then.
            QMetaObject::invokeMethod(
                errors_,
                [errors] {
                    if (errors)
                        errors->dismissBanner(diagnostics::KnownErrorCategory::ndiConnectionLost);
                },
                Qt::QueuedConnection);
        }
    }
    // Frames of zero size or another layout are not copied, but every captured video frame is
    // handed back to the runtime.
    if (frame.xres >= 1 && frame.yres >= 1 && isFourBytesPerPixel(frame.fourCC))
        copyFrame(frame);
    lib_.recv_free_video_v2(receiver, &frame);
}

void NDIInputManager::copyFrame(const NDIVideoFrameV2& frame)
{
    const int width = frame.xres;
    const int height = frame.yres;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kNDIInputManagerBytesPerPixel;
    // A stride of 0 or less is taken as tightly packed rows of width × 4 bytes.
    const std::size_t sourceStride =
        frame.lineStrideInBytes > 0 ? static_cast<std::size_t>(frame.lineStrideInBytes) : rowBytes;
    // Recreated only when the size changes, so a 1920×1080 stream reuses one pool until it
    // switches, say, to 1280×720.
    if (!pixelBufferPool_ || poolWidth_ != width || poolHeight_ != height) {
        pixelBufferPool_ = media::PixelBufferPool::create(width, height, media::PixelFormat::bgra8);
        poolWidth_ = width;
        poolHeight_ = height;
    }
    if (!pixelBufferPool_)
        return;
    std::shared_ptr<media::PixelBuffer> buffer = pixelBufferPool_->acquire();
    if (!buffer)
        return;
    // The smallest of the three widths: a 1920-pixel source with a padded stride of 7744 copies
    // 7680 bytes per row when the buffer row holds at least that many.
    const std::size_t copied = std::min({rowBytes, buffer->bytesPerRow(), sourceStride});
    const bool swapRedBlue = isRGBOrder(frame.fourCC);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source = frame.data + static_cast<std::size_t>(y) * sourceStride;
        std::uint8_t* destination = buffer->row(y);
        if (!swapRedBlue) {
            std::memcpy(destination, source, copied);
            continue;
        }
        // Swaps bytes 0 and 2 of each pixel and keeps green and alpha; the x + 3 bound stops
        // before a partial pixel.
        for (std::size_t x = 0; x + 3 < copied; x += kNDIInputManagerBytesPerPixel) {
            destination[x] = source[x + 2];
            destination[x + 1] = source[x + 1];
            destination[x + 2] = source[x];
            destination[x + 3] = source[x + 3];
        }
    }
    // Published under lock_ only once every row is written and the buffer is marked modified.
    buffer->markModified();
    const std::lock_guard guard(lock_);
    latestFrame_ = std::move(buffer);
}

}  // namespace tv::devices
