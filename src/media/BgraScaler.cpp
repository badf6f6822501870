#include "media/BgraScaler.h"

#include <cstdint>

namespace tv::media {

namespace {

// Chroma kept at full resolution through swscale's internal YUV (a picture
// of the program keeps its colour edges) with exact rounding.
constexpr int kScalerFlags = SWS_BILINEAR | SWS_FULL_CHR_H_INT | SWS_FULL_CHR_H_INP | SWS_ACCURATE_RND;

}  // namespace

bool isBgraImage(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
        return true;
    default:
        return false;
    }
}

BgraScaler::BgraScaler() = default;
BgraScaler::~BgraScaler() = default;

bool BgraScaler::scale(const QImage& source, const QRect& from, QImage& target, const QRect& to)
{
    if (from.isEmpty() || to.isEmpty() || !source.rect().contains(from) || !target.rect().contains(to) ||
        !isBgraImage(source) || !isBgraImage(target))
        return false;
    scaler_.reset(sws_getCachedContext(scaler_.release(), from.width(), from.height(), AV_PIX_FMT_BGRA, to.width(),
                                       to.height(), AV_PIX_FMT_BGRA, kScalerFlags, nullptr, nullptr, nullptr));
    if (!scaler_)
        return false;
    const std::uint8_t* const sourcePlanes[4] = {source.constScanLine(from.top()) + static_cast<qsizetype>(from.left()) * 4,
                                                 nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {static_cast<int>(source.bytesPerLine()), 0, 0, 0};
    std::uint8_t* const targetPlanes[4] = {target.scanLine(to.top()) + static_cast<qsizetype>(to.left()) * 4, nullptr,
                                           nullptr, nullptr};
    const int targetStrides[4] = {static_cast<int>(target.bytesPerLine()), 0, 0, 0};
    return sws_scale(scaler_.get(), sourcePlanes, sourceStrides, 0, from.height(), targetPlanes, targetStrides) ==
           to.height();
}

}  // namespace tv::media
