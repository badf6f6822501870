/*
 * Drives one SDI device for scheduled playout. initializeDeckLink takes the provider's first
 * device. startOutput reads the stored format preset, enables video, installs a completion relay,
 * prerolls black frames and starts playback. scheduleFrame then copies one BGRA buffer per call
 * onto the card's timeline. frameCount_ is the shared schedule cursor: preroll and each accepted
 * frame advance it, scheduleFrame can jump it ahead of the card's clock, and stopOutput resets it.
 * Completions arrive on the card's thread through the relay and reach the handler, which is copied
 * out under its lock; a test harness swaps in a mock device and moves its clock.
 */
#include "output/DeckLinkController.h"

#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "output/MockDeckLinkOutput.h"
#include "platform/UserDefaults.h"

#include <algorithm>
#include <cstring>

namespace tv::output {

namespace {

using diagnostics::AppLogger::deckLink;

// Messages for lastErrorDescription_, set through fail or failAfterEnable; the log lines carry
// their own wording.
const QString kNoDevice = QStringLiteral("No DeckLink device is available.");
const QString kUnsupportedFormat = QStringLiteral("The DeckLink device doesn't support the selected video format.");
const QString kInvalidFrameRate =
    QStringLiteral("The DeckLink device reported an invalid frame rate for the selected format.");
const QString kEnableFailed =
    QStringLiteral("The DeckLink output couldn't be enabled \u2014 it may be in use by another application.");
const QString kCallbackRefused = QStringLiteral("The DeckLink driver refused the frame-completion callback.");
const QString kFrameAllocationFailed = QStringLiteral("The DeckLink driver couldn't allocate output frames.");
const QString kPrerollRejected = QStringLiteral("The DeckLink driver rejected the initial output frames.");
const QString kPlaybackFailed = QStringLiteral("The DeckLink device couldn't start scheduled playback.");

// The code a pixel format would carry on the card's side, for log lines.
quint32 formatCode(media::PixelFormat format)
{
    // Only the rejection warning in scheduleFrame uses this, since scheduleFrame refuses any
    // format other than bgra8 before it reaches the card.
    return format == media::PixelFormat::bgra8 ? kSdiPixelFormatBGRA : fourCharCode("RGhA");
}

}  // namespace

// Holds its controller weakly: the card may keep the callback after the
// controller has gone, and then completions change nothing.
class DeckLinkController::CompletionRelay final : public SdiFrameCompletionCallback {
public:
    explicit CompletionRelay(DeckLinkController* controller) : controller_(controller) {}

    // Taking the lock waits out a completion already being forwarded, so once detach returns, no
    // callback can reach the controller being destroyed.
    void detach()
    {
        std::lock_guard lock(lock_);
        controller_ = nullptr;
    }

    // The lock is held across the forward, so a concurrent detach cannot clear the pointer
    // mid-call.
    void scheduledFrameCompleted(SdiFrameCompletion result) override
    {
        std::lock_guard lock(lock_);
        if (controller_ != nullptr)
            controller_->handleScheduledFrameCompleted(result);
    }

private:
    std::mutex lock_;
    DeckLinkController* controller_;  // non-owning; cleared by the controller's destructor
};

// Matches the whole text exactly and case-sensitively, and both the dotted and undotted spellings
// of a rate give the same mode. An absent preset, or text not in the table, gets the fallback mode
// at the end: "1080p30" finds its row, while "1080P30" falls through.
quint32 DeckLinkController::displayModeForPreset(const std::optional<QString>& preset)
{
    struct Row {
        const char16_t* text;
        quint32 mode;
    };
    static constexpr Row kPresets[] = {
        {u"1080i59.94", fourCharCode("Hi59")}, {u"1080i5994", fourCharCode("Hi59")},
        {u"1080p30", fourCharCode("Hp30")},    {u"1080p25", fourCharCode("Hp25")},
        {u"720p60", fourCharCode("hp60")},     {u"720p59.94", fourCharCode("hp59")},
        {u"720p5994", fourCharCode("hp59")},   {u"2160p59.94", fourCharCode("4k59")},
        {u"2160p5994", fourCharCode("4k59")},
    };
    if (preset) {
        for (const Row& row : kPresets) {
            if (*preset == QStringView(row.text))
                return row.mode;
        }
    }
    return fourCharCode("Hp59");
}

void DeckLinkController::frameRateForPreset(const std::optional<QString>& preset, qint64* frameDuration,
                                            qint64* timeScale)
{
    // Reads the mock's static mode table rather than a card, so no device is needed; either
    // out-pointer may be null to skip that value.
    const SdiDisplayModeInfo info = MockDeckLinkOutput::modeInfo(displayModeForPreset(preset));
    if (frameDuration != nullptr)
        *frameDuration = info.frameDuration;
    if (timeScale != nullptr)
        *timeScale = info.timeScale;
}

DeckLinkController::DeckLinkController() : DeckLinkController(Options{}) {}

DeckLinkController::DeckLinkController(Options options) : options_(options)
{
    // Without a given provider, the controller builds and owns the default one, and
    // options_.provider then points into ownedProvider_.
    if (options_.provider == nullptr) {
        ownedProvider_ = makeDefaultSdiDeviceProvider();
        options_.provider = ownedProvider_.get();
    }
}

// Order matters: stopping playback unregisters the relay from the card, detach then silences any
// copy the card still holds, and only after that is the device dropped. mockOutput_ aliases
// output_, so it is cleared first.
DeckLinkController::~DeckLinkController()
{
    stopOutput();
    if (outputCallback_)
        outputCallback_->detach();
    outputCallback_.reset();
    mockOutput_ = nullptr;
    output_.reset();
}

platform::UserDefaults& DeckLinkController::defaults() const
{
    return options_.defaults != nullptr ? *options_.defaults : platform::UserDefaults::standard();
}

bool DeckLinkController::initializeDeckLink()
{
    // Once initialisation succeeds, later calls return at once. Each failure leaves isInitialized_
    // false, so a later call probes the provider again.
    if (isInitialized_)
        return true;
    SdiDiscovery discovery = options_.provider->findFirstDevice();
    if (!discovery.driverInstalled) {
        qCInfo(deckLink(), "[DeckLink] No DeckLink drivers installed.");
        return false;
    }
    if (!discovery.deviceFound) {
        qCInfo(deckLink(), "[DeckLink] No DeckLink devices found.");
        return false;
    }
    // The device name is kept even when the device then turns out to lack an output interface.
    if (!discovery.deviceName.isEmpty()) {
        currentDeviceName_ = discovery.deviceName;
        qCInfo(deckLink(), "[DeckLink] Found device: %s", qUtf8Printable(discovery.deviceName));
    }
    if (!discovery.output) {
        qCInfo(deckLink(), "[DeckLink] Device does not have an output interface.");
        return false;
    }
    output_ = std::move(discovery.output);
    deviceFound_ = true;
    isInitialized_ = true;
    return true;
}

bool DeckLinkController::fail(const QString& description)
{
    lastErrorDescription_ = description;
    return false;
}

// Used for failures after enableVideoOutput succeeded: it disables output again, so the card is
// not left enabled while isOutputting_ stays false.
bool DeckLinkController::failAfterEnable(const QString& description)
{
    output_->disableVideoOutput();
    return fail(description);
}

bool DeckLinkController::startOutput()
{
    if (!isInitialized_ || !output_)
        return fail(kNoDevice);
    // A second start while playing returns true without resetting counters or rereading the
    // preset.
    if (isOutputting_)
        return true;
    lastErrorDescription_.reset();
    loggedDimensionMismatch_ = false;
    pacingDropCount_ = 0;
    resyncCount_ = 0;

    // The preset is read at every start, so a changed setting takes effect at the next start, not
    // on running output.
    const quint32 mode = displayModeForPreset(defaults().stringValue(kFormatPresetKey));
    SdiDisplayModeInfo info;
    if (output_->displayMode(mode, info) != kSdiOk) {
        qCWarning(deckLink(), "[DeckLink] Failed to query display mode 0x%08x.", mode);
        return fail(kUnsupportedFormat);
    }
    // Durations or scales below 1 are rejected because they feed the schedule arithmetic
    // (displayTime = frameCount_ * frameDuration_).
    if (info.frameDuration < 1 || info.timeScale < 1) {
        qCWarning(deckLink(), "[DeckLink] Failed to get frame rate for display mode 0x%08x.", mode);
        return fail(kInvalidFrameRate);
    }
    frameDuration_ = info.frameDuration;
    timeScale_ = info.timeScale;
    displayModeWidth_ = info.width;
    displayModeHeight_ = info.height;

    if (output_->enableVideoOutput(mode, 0) != kSdiOk) {
        qCWarning(deckLink(), "[DeckLink] Failed to enable video output.");
        return fail(kEnableFailed);
    }
    // The relay is created once per controller and reused across restarts; stopOutput only
    // unregisters it from the card.
    if (!outputCallback_)
        outputCallback_ = std::make_shared<CompletionRelay>(this);
    if (output_->setScheduledFrameCompletionCallback(outputCallback_) != kSdiOk) {
        qCWarning(deckLink(), "[DeckLink] Failed to set scheduled frame completion callback.");
        return failAfterEnable(kCallbackRefused);
    }
    // On failure, prerollBlackFrames has already recorded its error and disabled output.
    if (!prerollBlackFrames())
        return false;
    // Playback starts at stream time 0 at rate 1.0, matching the preroll frames scheduled from
    // display time 0.
    if (output_->startScheduledPlayback(0, timeScale_, 1.0) != kSdiOk) {
        qCWarning(deckLink(), "[DeckLink] Failed to start scheduled playback.");
        return failAfterEnable(kPlaybackFailed);
    }
    // Set only after every step has succeeded, so a failed start leaves scheduleFrame refusing
    // frames.
    isOutputting_ = true;
    qCInfo(deckLink(),
           "[DeckLink] Playout started successfully (mode=0x%08x, duration=%lld, timeScale=%lld, %dx%d, prerolled=%d).",
           mode, static_cast<long long>(frameDuration_), static_cast<long long>(timeScale_), displayModeWidth_,
           displayModeHeight_, kPrerollFrames);
    return true;
}

// With d = frameDuration_, the three black frames go at display times 0, d and 2d, leaving
// frameCount_ at 3, so the first real frame is scheduled at 3d.
bool DeckLinkController::prerollBlackFrames()
{
    frameCount_ = 0;
    for (int i = 0; i < kPrerollFrames; ++i) {
        std::unique_ptr<SdiVideoFrame> frame;
        const SdiStatus created = output_->createVideoFrame(displayModeWidth_, displayModeHeight_,
                                                            displayModeWidth_ * 4, kSdiPixelFormatBGRA, 0, frame);
        if (created != kSdiOk || !frame) {
            qCWarning(deckLink(), "[DeckLink] Failed to create preroll black frame %d.", i);
            return failAfterEnable(kFrameAllocationFailed);
        }
        if (std::uint8_t* bytes = frame->bytes()) {
            for (qint32 y = 0; y < frame->height(); ++y) {
                // Rows are stepped by the frame's reported rowBytes(), not by the width*4 stride
                // that was requested.
                std::uint8_t* row = bytes + static_cast<std::ptrdiff_t>(y) * frame->rowBytes();
                for (qint32 x = 0; x < frame->width(); ++x)
                    std::memcpy(row + static_cast<std::ptrdiff_t>(x) * 4, &kOpaqueBlackBGRA, 4);
            }
        }
        const qint64 displayTime = static_cast<qint64>(frameCount_) * frameDuration_;
        if (output_->scheduleVideoFrame(std::move(frame), displayTime, frameDuration_, timeScale_) != kSdiOk) {
            qCWarning(deckLink(), "[DeckLink] Failed to schedule preroll black frame %d.", i);
            return failAfterEnable(kPrerollRejected);
        }
        ++frameCount_;
    }
    return true;
}

DeckLinkController::ScheduleResult DeckLinkController::scheduleFrame(const media::PixelBuffer& buffer)
{
    if (!isOutputting_ || !output_)
        return ScheduleResult::refused;
    if (buffer.format() != media::PixelFormat::bgra8) {
        qCWarning(deckLink(), "[DeckLink] Rejecting pixel buffer with unsupported format: %u (expected 32BGRA)",
                  formatCode(buffer.format()));
        return ScheduleResult::refused;
    }
    // The size check runs only when the mode reported positive dimensions. The mismatch is logged
    // once per start, because startOutput clears the flag.
    if (displayModeWidth_ >= 1 && displayModeHeight_ >= 1
        && (buffer.width() != displayModeWidth_ || buffer.height() != displayModeHeight_)) {
        if (!loggedDimensionMismatch_) {
            loggedDimensionMismatch_ = true;
            qCWarning(deckLink(), "[DeckLink] Rejecting pixel buffers with mismatched dimensions: %dx%d (expected %dx%d)",
                      buffer.width(), buffer.height(), displayModeWidth_, displayModeHeight_);
        }
        return ScheduleResult::refused;
    }
    quint32 buffered = 0;
    // If the buffered-count query itself fails, nothing is dropped and scheduling goes on. With
    // six frames queued, the new frame is counted and dropped rather than queued further ahead.
    if (output_->bufferedVideoFrameCount(buffered) == kSdiOk && buffered >= kMaxBufferedFrames) {
        ++pacingDropCount_;
        return ScheduleResult::droppedForPacing;
    }
    qint64 streamTime = 0;
    // When the card's clock has reached the next slot, that slot is already late. With d=1001,
    // frameCount_=10 and streamTime=12012 (≥10010), frameCount_ becomes 12012/1001+2 = 14, and the
    // frame goes at 14014. A failed clock query skips the resync.
    if (frameDuration_ > 0 && output_->scheduledStreamTime(timeScale_, streamTime) == kSdiOk
        && streamTime >= static_cast<qint64>(frameCount_) * frameDuration_) {
        // Two frame periods ahead of where the card is now.
        frameCount_ = static_cast<quint64>(streamTime / frameDuration_) + 2;
        ++resyncCount_;
    }

    std::unique_ptr<SdiVideoFrame> frame;
    if (output_->createVideoFrame(buffer.width(), buffer.height(), buffer.width() * 4, kSdiPixelFormatBGRA, 0, frame)
            != kSdiOk
        || !frame)
        return ScheduleResult::refused;
    if (std::uint8_t* bytes = frame->bytes()) {
        // Copies the shorter of the two row lengths and the lower of the two heights, so neither
        // buffer is overrun. A negative rowBytes counts as 0.
        const std::size_t rowLength =
            std::min(buffer.bytesPerRow(), static_cast<std::size_t>(std::max(frame->rowBytes(), 0)));
        const int rows = std::min(buffer.height(), frame->height());
        for (int y = 0; y < rows; ++y)
            std::memcpy(bytes + static_cast<std::ptrdiff_t>(y) * frame->rowBytes(), buffer.row(y), rowLength);
    }
    const qint64 displayTime = static_cast<qint64>(frameCount_) * frameDuration_;
    const SdiStatus scheduled = output_->scheduleVideoFrame(std::move(frame), displayTime, frameDuration_, timeScale_);
    if (scheduled != kSdiOk) {
        qCWarning(deckLink(), "[DeckLink] ScheduleVideoFrame failed with HRESULT 0x%08x", scheduled);
        return ScheduleResult::refused;
    }
    // The cursor advances only when the card accepted the frame, so a refused frame leaves its
    // slot to the next call.
    ++frameCount_;
    return ScheduleResult::scheduled;
}

void DeckLinkController::stopOutput()
{
    // Stopping is a no-op unless playing. The completion callback is unregistered before video is
    // disabled.
    if (!isOutputting_ || !output_)
        return;
    output_->stopScheduledPlayback(0, 0);
    output_->setScheduledFrameCompletionCallback(nullptr);
    output_->disableVideoOutput();
    isOutputting_ = false;
    frameCount_ = 0;
    qCInfo(deckLink(), "[DeckLink] Playout stopped.");
}

// The lock pairs with the copy in simulateFrameCompletion, so the handler may be replaced while
// completions arrive on the card's thread.
void DeckLinkController::setFrameCompletionHandler(FrameCompletionHandler handler)
{
    std::lock_guard lock(handlerLock_);
    frameCompletionHandler_ = std::move(handler);
}

void DeckLinkController::handleScheduledFrameCompleted(SdiFrameCompletion result)
{
    // Flushed completions are not reported at all. Otherwise completed gives (true,false),
    // displayedLate gives (true,true), dropped gives (false,true), and any other value gives
    // (false,false).
    if (result == SdiFrameCompletion::flushed)
        return;
    const bool displayed = result == SdiFrameCompletion::completed || result == SdiFrameCompletion::displayedLate;
    const bool lateOrDropped = result == SdiFrameCompletion::displayedLate || result == SdiFrameCompletion::dropped;
    simulateFrameCompletion(displayed, lateOrDropped);
}

void DeckLinkController::simulateFrameCompletion(bool displayed, bool lateOrDropped)
{
    // The handler is copied under the lock and called outside it, so a handler that calls
    // setFrameCompletionHandler does not deadlock.
    FrameCompletionHandler handler;
    {
        std::lock_guard lock(handlerLock_);
        handler = frameCompletionHandler_;
    }
    if (handler)
        handler(displayed, lateOrDropped);
}

MockDeckLinkOutput& DeckLinkController::setupMockForTesting(const std::optional<QString>& preset,
                                                            bool failStartOutput)
{
    // Real output is stopped first. The mock becomes output_ and is owned there, with mockOutput_
    // aliasing it. deviceFound_ stays unchanged, but isDeckLinkAvailable counts the mock.
    stopOutput();
    auto mock = std::make_unique<MockDeckLinkOutput>(failStartOutput);
    mockOutput_ = mock.get();
    output_ = std::move(mock);
    isInitialized_ = true;
    // The preset goes into the defaults for the next startOutput to read; a failure to store it is
    // only logged.
    if (preset) {
        if (const model::Result<void> stored = defaults().setString(kFormatPresetKey, *preset); !stored)
            qCWarning(deckLink(), "[DeckLink] The format preset could not be stored: %s",
                      qUtf8Printable(stored.error()));
    }
    return *mockOutput_;
}

void DeckLinkController::mockAdvanceStreamTimeByFrames(qint64 frames)
{
    // Does nothing before a start has set frameDuration_. With d=1001, frames=2 moves the clock by
    // 2002, which can make the next scheduleFrame resync.
    if (mockOutput_ != nullptr && frameDuration_ > 0)
        mockOutput_->advanceStreamTime(frames * frameDuration_);
}

DeckLinkControllerFactory makeDeckLinkControllerFactory(DeckLinkController::Options options)
{
    // The lambda holds its own copy of options, so every controller it makes shares the same
    // non-owning pointers.
    return [options] { return std::make_unique<DeckLinkController>(options); };
}

}  // namespace tv::output
