#include "media/BgraScaler.h"

#include <algorithm>
#include <cmath>

namespace tv::media {

namespace {

constexpr std::uint32_t kFullWeight = 256;
constexpr std::uint32_t kRedBlue = 0x00ff00ffU;  // two channels of a pixel, each with room to multiply

// The taps of `count` output positions spread over `sourceCount` source
// positions from `sourceStart`, sampled at the output pixels' centres.
void makeTaps(std::vector<BgraScaler::Tap>& taps, int sourceStart, int sourceCount, int count)
{
    taps.resize(static_cast<std::size_t>(count));
    const double step = static_cast<double>(sourceCount) / count;
    const int last = sourceStart + sourceCount - 1;
    for (int i = 0; i < count; ++i) {
        const double at = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(sourceCount - 1));
        const int first = static_cast<int>(at);
        BgraScaler::Tap& tap = taps[static_cast<std::size_t>(i)];
        tap.first = sourceStart + first;
        tap.second = std::min(tap.first + 1, last);
        tap.weight = static_cast<std::uint32_t>(std::lround((at - first) * kFullWeight));
    }
}

// `a` towards `b` by weight / 256, all four channels.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t weight)
{
    const std::uint32_t keep = kFullWeight - weight;
    const std::uint32_t redBlue = (((a & kRedBlue) * keep + (b & kRedBlue) * weight) >> 8) & kRedBlue;
    const std::uint32_t alphaGreen = (((a >> 8) & kRedBlue) * keep + ((b >> 8) & kRedBlue) * weight) & ~kRedBlue;
    return redBlue | alphaGreen;
}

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

void showOnBlack(QImage& image, const QRect& area)
{
    const QRect inside = area.intersected(image.rect());
    if (inside.isEmpty() || !isBgraImage(image))
        return;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        auto* pixel = reinterpret_cast<std::uint32_t*>(image.scanLine(y)) + inside.left();
        for (int x = 0; x < inside.width(); ++x)
            pixel[x] |= 0xFF000000U;
    }
}

bool BgraScaler::scale(const QImage& source, const QRect& from, QImage& target, const QRect& to)
{
    if (from.isEmpty() || to.isEmpty() || !source.rect().contains(from) || !target.rect().contains(to) ||
        !isBgraImage(source) || !isBgraImage(target))
        return false;
    if (from != columnsFrom_ || to.size() != columnsTo_.size()) {
        makeTaps(columns_, from.left(), from.width(), to.width());
        makeTaps(rows_, from.top(), from.height(), to.height());
        columnsFrom_ = from;
        columnsTo_ = to;
    }
    for (int y = 0; y < to.height(); ++y) {
        const Tap& row = rows_[static_cast<std::size_t>(y)];
        const auto* upper = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row.first));
        const auto* lower = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row.second));
        auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(to.top() + y)) + to.left();
        for (const Tap& column : columns_) {
            const std::uint32_t top = mix(upper[column.first], upper[column.second], column.weight);
            const std::uint32_t bottom = mix(lower[column.first], lower[column.second], column.weight);
            *out++ = mix(top, bottom, row.weight);
        }
    }
    return true;
}

}  // namespace tv::media
