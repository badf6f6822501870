#pragma once
// The decoder fixtures of scripts/fixtures.d/ whose frames are grey at luma
// 16 + 4 x their number: where the seek fixtures lie and how to read a
// decoded frame's number back. Test code, any thread.

#include "media/PixelBuffer.h"
#include "media/VideoSample.h"
#include "support/TestSupport.h"

#include <QString>
#include <QUrl>

#include <cmath>
#include <cstdint>

namespace tv::test {

// A file of scripts/fixtures.d/seek.sh.
inline QUrl seekFixture(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/seek/") + QString::fromLatin1(name));
}

// Luma 16 + 4 n, decoded as limited-range video, is 4 n x 255 / 219 in
// every channel.
inline int frameNumber(const media::VideoSample& sample)
{
    const media::PixelBuffer& buffer = *sample.buffer;
    const std::uint8_t* pixel = buffer.row(buffer.height() / 2) + 4 * (buffer.width() / 2);
    return static_cast<int>(std::lround(pixel[1] / (4.0 * 255.0 / 219.0)));
}

}  // namespace tv::test
