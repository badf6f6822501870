#include "output/DeckLinkFrameHandOff.h"

#include "diagnostics/AppLogger.h"
#include "media/PixelBuffer.h"
#include "output/HalfFloatToBGRA.h"

#include <QThreadPool>

#include <algorithm>

namespace tv::output {

namespace {

// Any nonzero status: our converter reports no code of its own.
constexpr int kConversionFailedStatus = -1;

}  // namespace

DeckLinkFrameHandOff::DeckLinkFrameHandOff(int conversionHelpers)
    : conversionHelpers_(std::max(conversionHelpers, 0))
{
    if (conversionHelpers_ > 0) {
        conversionPool_ = std::make_unique<QThreadPool>();
        conversionPool_->setMaxThreadCount(conversionHelpers_);
    }
}

DeckLinkFrameHandOff::~DeckLinkFrameHandOff() = default;

std::unique_ptr<DeckLinkController>
DeckLinkFrameHandOff::replaceController(std::unique_ptr<DeckLinkController> controller)
{
    const std::lock_guard card(cardLock_);
    std::swap(controller_, controller);
    return controller;
}

void DeckLinkFrameHandOff::push(std::shared_ptr<const media::PixelBuffer> buffer)
{
    const std::lock_guard frames(frameLock_);
    lastPushedPixelBuffer_ = std::move(buffer);
    if (!lastPushedPixelBuffer_)
        return;
    // Nothing to convert for a card that does not play out (stopped, or a
    // start that failed): it would refuse the frame anyway.
    if (!withController([](DeckLinkController* controller) { return controller && controller->isOutputting(); })) {
        if (releaseRequested_.exchange(false))
            convertedPixelBuffer_.reset();
        return;
    }
    // Converted outside the card lock: a start or stop never waits for it.
    const media::PixelBuffer* converted = convertToBGRA(*lastPushedPixelBuffer_);
    if (!converted)
        return;
    withController([converted](DeckLinkController* controller) {
        if (controller)
            (void)controller->scheduleFrame(*converted);
    });
}

void DeckLinkFrameHandOff::releaseConvertedBuffer()
{
    // The manager's thread never waits for a conversion.
    std::unique_lock frames(frameLock_, std::try_to_lock);
    if (!frames.owns_lock()) {
        releaseRequested_.store(true);
        return;
    }
    releaseRequested_.store(false);
    convertedPixelBuffer_.reset();
}

const media::PixelBuffer* DeckLinkFrameHandOff::convertToBGRA(const media::PixelBuffer& buffer)
{
    if (buffer.format() == media::PixelFormat::bgra8)
        return &buffer;
    if (!convertedPixelBuffer_ || convertedPixelBuffer_->width() != buffer.width()
        || convertedPixelBuffer_->height() != buffer.height())
        convertedPixelBuffer_ = media::PixelBuffer::create(buffer.width(), buffer.height(), media::PixelFormat::bgra8);
    if (!convertedPixelBuffer_)
        return nullptr;
    if (!convertHalfFloatRGBAToBGRA8(buffer, *convertedPixelBuffer_, conversionPool_.get(), conversionHelpers_)) {
        qCCritical(diagnostics::AppLogger::deckLink(),
                   "DeckLinkSDIManager: the half-float to BGRA conversion failed with status %d",
                   kConversionFailedStatus);
        return nullptr;
    }
    return convertedPixelBuffer_.get();
}

}  // namespace tv::output
