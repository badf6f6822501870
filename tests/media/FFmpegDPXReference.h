#pragma once
// FFmpeg's DPX encoder and decoder as test oracles: files written by the same
// encoder that `ffmpeg -c:v dpx` runs, and FFmpeg's own reading of a file as
// code values per component. Test code, any thread.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace tv::test {

// A picture as FFmpeg decoded it: code value and bit depth of component `c`
// (0 R, 1 G, 2 B, 3 A; 0 alone for grey) at every pixel.
struct FFmpegPicture {
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<int> depth;
    std::vector<std::vector<std::uint32_t>> values;  // [component][y * width + x]

    [[nodiscard]] std::uint32_t at(int c, int x, int y) const
    {
        return values[static_cast<std::size_t>(c)][static_cast<std::size_t>(y) * static_cast<std::size_t>(width)
                                                    + static_cast<std::size_t>(x)];
    }
};

// FFmpeg's decoding of a whole DPX file; nothing when FFmpeg refuses it.
[[nodiscard]] std::optional<FFmpegPicture> readDPXWithFFmpeg(QByteArrayView file);

// The pixel formats FFmpeg's DPX encoder accepts.
[[nodiscard]] std::vector<AVPixelFormat> ffmpegDPXPixelFormats();

// A file from FFmpeg's DPX encoder: `width` x `height` pixels of `format`
// holding pseudo-random code values drawn from `seed`. `bitsPerRawSample` is
// what the ffmpeg tool passes on from a deeper or shallower source (0: none;
// 10 makes 10-bit files of 16-bit R, G, B). Nothing when the encoder fails.
[[nodiscard]] std::optional<QByteArray> writeDPXWithFFmpeg(AVPixelFormat format, int width, int height,
                                                           int bitsPerRawSample, std::uint32_t seed);

}  // namespace tv::test
