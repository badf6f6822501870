/*
 * Wraps one libswresample context that converts planar float audio between two fixed rates,
 * keeping the channel count. create() builds and initialises the context with the same default
 * channel layout on both sides and passes it to the constructor. convert() checks the buffer's
 * shape, sizes output planes for the most the context can give, points the reused plane-pointer
 * arrays at the input and output data, and trims the result to what was produced. reset()
 * initialises the same context again, which drops the held-back frames. Each failure returns
 * model::fail with a formatted message.
 */
#include "audio/AudioSampleRateConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <climits>

namespace tv::audio {

namespace {

// The %n markers are filled in order by the chained QString::arg calls at each use.
const QString kCreateFailedText = QStringLiteral("Could not set up the conversion from %1 Hz to %2 Hz: %3");
const QString kConvertFailedText = QStringLiteral("Could not convert audio from %1 Hz to %2 Hz: %3");
const QString kBadInputText = QStringLiteral("The audio buffer has %1 channels of up to %2 frames; %3 channels of %4 "
                                             "frames were expected.");
const QString kTooLongText = QStringLiteral("The audio buffer of %1 frames is too long to convert at once.");

}  // namespace

// Both pointer arrays are sized to the channel count once, so convert() only overwrites entries by
// index.
AudioSampleRateConverter::AudioSampleRateConverter(ResamplerHandle context, int channelCount, int inputRate,
                                                   int outputRate)
    : context_(std::move(context))
    , channelCount_(channelCount)
    , inputRate_(inputRate)
    , outputRate_(outputRate)
    , inputPlanes_(static_cast<size_t>(channelCount))
    , outputPlanes_(static_cast<size_t>(channelCount))
{
}

model::Result<std::unique_ptr<AudioSampleRateConverter>> AudioSampleRateConverter::create(int channelCount,
                                                                                         int inputRate,
                                                                                         int outputRate)
{
    // The layout is needed only for the allocation call and is released right after it, on success
    // and on failure.
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channelCount);
    SwrContext* raw = nullptr;
    int code = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLTP, outputRate, &layout, AV_SAMPLE_FMT_FLTP,
                                   inputRate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    // The raw context is owned by the handle before the error checks, so it is owned on every
    // return path.
    ResamplerHandle context(raw);
    if (code >= 0)
        code = swr_init(context.get());
    if (code < 0)
        return model::fail(kCreateFailedText.arg(inputRate).arg(outputRate).arg(ffmpegErrorText(code)));
    return std::make_unique<AudioSampleRateConverter>(std::move(context), channelCount, inputRate, outputRate);
}

model::Result<std::vector<std::vector<float>>>
AudioSampleRateConverter::convert(const std::vector<std::vector<float>>& input, qint64 frameCount)
{
    // Each of the channelCount_ planes must hold at least frameCount samples; longer planes are
    // accepted and only their first frameCount samples are read.
    bool fits = static_cast<int>(input.size()) == channelCount_;
    for (size_t c = 0; fits && c < input.size(); ++c)
        fits = qint64(input[c].size()) >= frameCount;
    if (!fits || frameCount < 0) {
        return model::fail(kBadInputText.arg(input.size())
                               .arg(input.empty() ? 0 : input.front().size())
                               .arg(channelCount_)
                               .arg(frameCount));
    }
    // The libswresample calls take int frame counts, so frameCount is narrowed only after this
    // bound.
    if (frameCount > INT_MAX / 2)
        return model::fail(kTooLongText.arg(frameCount));
    const int inCount = static_cast<int>(frameCount);
    // This is an upper bound on the output for this input plus the frames still buffered, so
    // swr_convert never runs out of room.
    const int capacity = swr_get_out_samples(context_.get(), inCount);
    if (capacity < 0)
        return model::fail(kConvertFailedText.arg(inputRate_).arg(outputRate_).arg(ffmpegErrorText(capacity)));
    std::vector<std::vector<float>> output(static_cast<size_t>(channelCount_),
                                           std::vector<float>(static_cast<size_t>(capacity)));
    // The pointers point into `input` and `output` and are valid only until this call returns.
    for (int c = 0; c < channelCount_; ++c) {
        inputPlanes_[size_t(c)] = reinterpret_cast<const std::uint8_t*>(input[size_t(c)].data());
        outputPlanes_[size_t(c)] = reinterpret_cast<std::uint8_t*>(output[size_t(c)].data());
    }
    const int converted = swr_convert(context_.get(), outputPlanes_.data(), capacity, inputPlanes_.data(), inCount);
    if (converted < 0)
        return model::fail(kConvertFailedText.arg(inputRate_).arg(outputRate_).arg(ffmpegErrorText(converted)));
    // At the start of a stream fewer frames come out than capacity allows. For example, 1024
    // frames from 48000 Hz to 44100 Hz give about 941 once the filter is warm, so each plane is
    // cut to `converted`.
    for (auto& plane : output)
        plane.resize(static_cast<size_t>(converted));
    return output;
}

model::Result<void> AudioSampleRateConverter::reset()
{
    // Closing and initialising again drops the buffered history.
    swr_close(context_.get());
    // swr_init is given no new options, so the rates and layout set in create() apply again.
    if (const int code = swr_init(context_.get()); code < 0)
        return model::fail(kCreateFailedText.arg(inputRate_).arg(outputRate_).arg(ffmpegErrorText(code)));
    return {};
}

}  // namespace tv::audio
