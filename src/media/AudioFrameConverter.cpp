#include "media/AudioFrameConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace tv::media {

namespace {

constexpr int kMaximumInputChannels = 64;  // what the resampler can mix

}  // namespace

AudioFrameConverter::AudioFrameConverter(int outputRate) : outputRate_(outputRate) {}

model::AudioFormat AudioFrameConverter::format() const
{
    // Tag 0: the standard stereo layout.
    return model::AudioFormat{kOutputChannels, static_cast<double>(outputRate_), 0};
}

model::Result<void> AudioFrameConverter::configure(const AVFrame& frame, const Setup& setup)
{
    resampler_.reset();
    setup_ = {};
    if (setup.channels < 1 || setup.channels > kMaximumInputChannels || setup.rate <= 0)
        return model::fail(QStringLiteral("Unsupported audio layout (%1 channels at %2 Hz)").arg(setup.channels).arg(setup.rate));
    AVChannelLayout input{};
    if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, setup.channels);
    else if (const int rc = av_channel_layout_copy(&input, &frame.ch_layout); rc < 0)
        return model::fail(audio::ffmpegErrorText(rc));
    AVChannelLayout stereo{};
    av_channel_layout_default(&stereo, kOutputChannels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_FLTP, outputRate_, &input,
                                 static_cast<AVSampleFormat>(setup.format), setup.rate, 0, nullptr);
    audio::ResamplerHandle resampler(raw);
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&stereo);
    if (rc < 0)
        return model::fail(audio::ffmpegErrorText(rc));
    if (setup.channels == 1) {
        // Mono plays on both sides at its own level (the standard matrix
        // would lower it by 3 dB).
        constexpr std::array<double, 2> monoToBoth{1.0, 1.0};
        rc = swr_set_matrix(resampler.get(), monoToBoth.data(), 1);
        if (rc < 0)
            return model::fail(audio::ffmpegErrorText(rc));
    }
    rc = swr_init(resampler.get());
    if (rc < 0)
        return model::fail(audio::ffmpegErrorText(rc));
    resampler_ = std::move(resampler);
    setup_ = setup;
    return {};
}

model::PlanarAudioBuffer AudioFrameConverter::run(const std::uint8_t* const* input, int inputFrames)
{
    model::PlanarAudioBuffer buffer;
    buffer.format = format();
    const int room = swr_get_out_samples(resampler_.get(), inputFrames);
    if (room <= 0)
        return buffer;
    buffer.channels.assign(kOutputChannels, std::vector<float>(static_cast<std::size_t>(room)));
    std::array<std::uint8_t*, kOutputChannels> planes{};
    for (int c = 0; c < kOutputChannels; ++c)
        planes[static_cast<std::size_t>(c)] = reinterpret_cast<std::uint8_t*>(buffer.channels[static_cast<std::size_t>(c)].data());
    // swr_convert takes the input planes as const uint8_t**.
    const int made = swr_convert(resampler_.get(), planes.data(), room, const_cast<const std::uint8_t**>(input), inputFrames);
    const auto kept = static_cast<std::size_t>(std::max(made, 0));
    for (auto& channel : buffer.channels)
        channel.resize(kept);
    buffer.frameLength = static_cast<qint64>(kept);
    return buffer;
}

model::Result<model::PlanarAudioBuffer> AudioFrameConverter::convert(const AVFrame& frame)
{
    const Setup wanted{frame.ch_layout.nb_channels, frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? frame.ch_layout.u.mask : 0,
                       static_cast<int>(frame.ch_layout.order), frame.format, frame.sample_rate};
    if (!resampler_ || !(wanted == setup_)) {
        if (auto configured = configure(frame, wanted); !configured)
            return configured.failure();
    }
    return run(frame.extended_data, frame.nb_samples);
}

model::PlanarAudioBuffer AudioFrameConverter::drain()
{
    if (!resampler_) {
        model::PlanarAudioBuffer empty;
        empty.format = format();
        return empty;
    }
    return run(nullptr, 0);
}

}  // namespace tv::media
