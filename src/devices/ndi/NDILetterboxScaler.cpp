/*
 * Fits a frame into a fixed-size bgra8 output with black bars around it. letterboxRect computes
 * the centred rectangle that keeps the aspect ratio. convert first gets a bgra8 view through
 * bgraSource: either the input itself, or a half-float conversion into a cached buffer. It then
 * copies or scales that view into the rectangle with a cached swscale context. The bars are zeroed
 * again only when the rectangle or the source size changes.
 */
#include "devices/ndi/NDILetterboxScaler.h"

#include "media/PixelBuffer.h"
#include "output/HalfFloatToBGRA.h"

#include <algorithm>
#include <cstring>

namespace tv::devices {

LetterboxRect letterboxRect(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight)
{
    if (sourceWidth < 1 || sourceHeight < 1 || targetWidth < 1 || targetHeight < 1)
        return {};
    // Compare sw/sh with tw/th in integers: 64-bit products cannot overflow.
    const long long wide = static_cast<long long>(sourceWidth) * targetHeight;
    const long long tall = static_cast<long long>(sourceHeight) * targetWidth;
    int width = targetWidth;
    int height = targetHeight;
    // Example: 1920×1080 into 1280×1024 gives wide 1966080 > tall 1382400, so height = (1382400 +
    // 960) / 1920 = 720 (rounded to nearest), and y = (1024 − 720) / 2 = 152.
    if (wide > tall)
        height = static_cast<int>((static_cast<long long>(sourceHeight) * targetWidth + sourceWidth / 2) / sourceWidth);
    else if (wide < tall)
        width = static_cast<int>((static_cast<long long>(sourceWidth) * targetHeight + sourceHeight / 2) / sourceHeight);
    // Even sides keep 4:2:2 receivers from smearing the edge.
    if (width < targetWidth && width > 1)
        width &= ~1;
    if (height < targetHeight && height > 1)
        height &= ~1;
    // Keeps extreme ratios non-empty: 10000×1 into 100×100 rounds height to (100 + 5000) / 10000 =
    // 0, which becomes 1.
    width = std::clamp(width, 1, targetWidth);
    height = std::clamp(height, 1, targetHeight);
    return {(targetWidth - width) / 2, (targetHeight - height) / 2, width, height};
}

NDILetterboxScaler::NDILetterboxScaler() = default;
NDILetterboxScaler::~NDILetterboxScaler() = default;

// Any format other than bgra8 goes to the half-float converter. The returned pointer refers to the
// cached buffer until the next call, and is null if the buffer cannot be made or conversion fails.
const media::PixelBuffer* NDILetterboxScaler::bgraSource(const media::PixelBuffer& source)
{
    if (source.format() == media::PixelFormat::bgra8)
        return &source;
    if (!halfFloatConverted_ || halfFloatConverted_->width() != source.width() ||
        halfFloatConverted_->height() != source.height())
        halfFloatConverted_ = media::PixelBuffer::create(source.width(), source.height(), media::PixelFormat::bgra8);
    if (!halfFloatConverted_ || !output::convertHalfFloatRGBAToBGRA8(source, *halfFloatConverted_))
        return nullptr;
    return halfFloatConverted_.get();
}

std::shared_ptr<media::PixelBuffer> NDILetterboxScaler::convert(const media::PixelBuffer& source, int width,
                                                                int height)
{
    const media::PixelBuffer* const bgra = bgraSource(source);
    if (!bgra)
        return nullptr;
    const LetterboxRect rect = letterboxRect(bgra->width(), bgra->height(), width, height);
    if (rect.width < 1 || rect.height < 1)
        return nullptr;
    // A freshly created buffer is already zero-filled, so the memset below is skipped for it.
    bool cleared = false;
    if (!output_ || output_->width() != width || output_->height() != height) {
        output_ = media::PixelBuffer::create(width, height, media::PixelFormat::bgra8);  // zero-filled
        cleared = true;
        if (!output_)
            return nullptr;
    }
    // Once the rectangle moves or the source size changes, pixels of the previous picture may lie
    // in what are now bars, so the whole frame is cleared.
    if (!(rect == rect_) || bgra->width() != sourceWidth_ || bgra->height() != sourceHeight_) {
        if (!cleared)
            std::memset(output_->data(), 0, output_->sizeInBytes());
        rect_ = rect;
        sourceWidth_ = bgra->width();
        sourceHeight_ = bgra->height();
    }
    if (rect.width == bgra->width() && rect.height == bgra->height()) {
        // Same size, only bars around it: rows are copied, not scaled.
        const std::size_t rowBytes = static_cast<std::size_t>(rect.width) * 4;
        for (int y = 0; y < rect.height; ++y)
            std::memcpy(output_->row(rect.y + y) + static_cast<std::size_t>(rect.x) * 4, bgra->row(y), rowBytes);
        return output_;
    }
    // Ownership passes out through release() and back through reset(). A context whose parameters
    // still match is reused; otherwise swscale replaces it.
    scaler_.reset(sws_getCachedContext(scaler_.release(), bgra->width(), bgra->height(), AV_PIX_FMT_BGRA,
                                       rect.width, rect.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                       nullptr));
    if (!scaler_)
        return nullptr;
    const std::uint8_t* const sourcePlanes[4] = {bgra->data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(bgra->bytesPerRow()), 0, 0, 0};
    // The destination starts at the rectangle's top-left pixel and uses the full output stride, so
    // swscale writes only inside the rectangle.
    std::uint8_t* const destinationPlanes[4] = {
        output_->row(rect.y) + static_cast<std::size_t>(rect.x) * 4, nullptr, nullptr, nullptr};
    const int destinationStrides[4] = {static_cast<int>(output_->bytesPerRow()), 0, 0, 0};
    const int rows = sws_scale(scaler_.get(), sourcePlanes, sourceStrides, 0, bgra->height(), destinationPlanes,
                               destinationStrides);
    // sws_scale returns the number of output rows written; any count other than the rectangle's
    // height is treated as failure.
    if (rows != rect.height)
        return nullptr;
    return output_;
}

}  // namespace tv::devices
