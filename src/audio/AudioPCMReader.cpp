/*
 * Turns the first audio track of a local file into interleaved signed 16-bit PCM through FFmpeg.
 * open() sets up the demuxer, picks the track, opens its decoder and fixes the output rate; the
 * resampler is built later, from the first decoded frame. readBlock() pulls from pending_, a
 * buffer of converted samples that decodeMore() refills one step at a time. Each step either takes
 * a frame from the decoder and resamples it (convert), feeds the decoder one packet of the chosen
 * stream, or drains the resampler and marks the track finished. Once finished_ is set, readBlock()
 * only hands out what is left in pending_.
 */
#include "audio/AudioPCMReader.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/samplefmt.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace tv::audio {

namespace {

// Passed as FFmpeg's protocol_whitelist option, so a path that names any protocol other than the
// local file one fails to open.
constexpr char kProtocolWhitelist[] = "file";

// Puts only the file's name in the message, with FFmpeg's text for the error code.
model::Failure failure(const QString& path, const char* what, int code)
{
    return model::fail(QStringLiteral("%1 for %2: %3").arg(QLatin1StringView(what), QFileInfo(path).fileName(), ffmpegErrorText(code)));
}

int firstAudioStream(const AVFormatContext& context)
{
    // Picks the lowest-numbered audio stream that is not an attached picture; -1 when no stream
    // qualifies, and open() turns that into a failure.
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream* stream = context.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

AudioPCMReader::AudioPCMReader(AudioPCMReader&&) noexcept = default;
AudioPCMReader& AudioPCMReader::operator=(AudioPCMReader&&) noexcept = default;
AudioPCMReader::~AudioPCMReader() = default;

model::Result<AudioPCMReader> AudioPCMReader::open(const QString& path, int maxRate)
{
    // The options dictionary is owned by DictionaryHandle except across avformat_open_input, which
    // may replace it with the options it did not use. The handle therefore gives up the pointer
    // for the call and takes back whatever comes out.
    AVDictionary* rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", kProtocolWhitelist, 0);
    DictionaryHandle options(rawOptions);
    AVFormatContext* rawContext = nullptr;
    const QByteArray encodedPath = QFile::encodeName(path);
    rawOptions = options.release();
    int rc = avformat_open_input(&rawContext, encodedPath.constData(), nullptr, &rawOptions);
    options.reset(rawOptions);
    // On failure avformat_open_input has already freed the context, so nothing of it is kept here.
    if (rc < 0)
        return failure(path, "Could not open the file", rc);

    // From here on the reader owns every handle, so any early return frees what has been allocated
    // so far.
    AudioPCMReader reader;
    reader.formatContext_.reset(rawContext);
    rc = avformat_find_stream_info(rawContext, nullptr);
    if (rc < 0)
        return failure(path, "Could not read the streams", rc);
    reader.streamIndex_ = firstAudioStream(*rawContext);
    if (reader.streamIndex_ < 0)
        return model::fail(QStringLiteral("No audio track for %1").arg(QFileInfo(path).fileName()));

    const AVCodecParameters* parameters = rawContext->streams[reader.streamIndex_]->codecpar;
    // Only the rate the file states is checked here; makeResampler checks the rate of each frame
    // again. A stated rate of 0 passes and is replaced by kAssumedSampleRate below.
    if (parameters->sample_rate > kMaximumTrackRate)
        return model::fail(QStringLiteral("The audio track of %1 states %2 Hz, above the %3 Hz that is read")
                               .arg(QFileInfo(path).fileName())
                               .arg(parameters->sample_rate)
                               .arg(kMaximumTrackRate));
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (codec == nullptr)
        return failure(path, "No decoder", AVERROR_DECODER_NOT_FOUND);
    reader.decoder_.reset(avcodec_alloc_context3(codec));
    reader.frame_.reset(av_frame_alloc());
    reader.packet_.reset(av_packet_alloc());
    if (!reader.decoder_ || !reader.frame_ || !reader.packet_)
        return failure(path, "Could not set up decoding", AVERROR(ENOMEM));
    rc = avcodec_parameters_to_context(reader.decoder_.get(), parameters);
    if (rc >= 0)
        rc = avcodec_open2(reader.decoder_.get(), codec, nullptr);
    if (rc < 0)
        return failure(path, "Could not open the decoder", rc);

    const int channels = parameters->ch_layout.nb_channels;
    // A missing channel count falls back to the assumed value. makeResampler later overwrites it
    // with the first frame's real count.
    reader.format_.channelCount = channels > 0 ? channels : kAssumedChannelCount;
    reader.format_.trackRate = parameters->sample_rate > 0 ? parameters->sample_rate : kAssumedSampleRate;
    // Never resamples upward. For example, a 48000 Hz track with maxRate 16000 decodes at 16000,
    // while an 8000 Hz track stays at 8000.
    reader.format_.decodeRate = std::min(reader.format_.trackRate, maxRate);
    return reader;
}

bool AudioPCMReader::readBlock(std::vector<std::int16_t>& block)
{
    const auto channels = static_cast<size_t>(format_.channelCount);
    const size_t wanted = static_cast<size_t>(kBlockFrames) * channels;
    // Decodes until a full block is buffered or the track is finished.
    while (pending_.size() < wanted && !finished_)
        decodeMore();
    // Rounds down to whole frames so a block never splits a frame. For example, with 2 channels
    // and 3001 samples pending, 3000 are taken and 1 stays.
    const size_t taken = std::min(wanted, pending_.size() / channels * channels);
    block.assign(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
    // Only an empty block, meaning finished with nothing pending, reports the end.
    return !block.empty();
}

void AudioPCMReader::decodeMore()
{
    // Draining frames the decoder already holds comes before reading more input.
    const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (received >= 0) {
        convert(frame_.get());
        av_frame_unref(frame_.get());
        return;
    }
    if (received != AVERROR(EAGAIN)) {  // the end, or a decoder that gave up
        drainResampler();
        finished_ = true;
        return;
    }
    if (inputEnded_) {
        // The decoder asks for input after the end: nothing more will come.
        drainResampler();
        finished_ = true;
        return;
    }
    // Skips packets of other streams until one of the chosen stream has been sent, so each call
    // makes one unit of progress.
    while (true) {
        const int read = av_read_frame(formatContext_.get(), packet_.get());
        if (read < 0) {
            inputEnded_ = true;
            // A null packet puts the decoder into draining mode. Later receives return its held
            // frames and then the end, which takes the branch above.
            avcodec_send_packet(decoder_.get(), nullptr);
            return;
        }
        const bool ours = packet_->stream_index == streamIndex_;
        if (ours)
            avcodec_send_packet(decoder_.get(), packet_.get());  // a packet that fails is skipped
        av_packet_unref(packet_.get());
        if (ours)
            return;
    }
}

bool AudioPCMReader::makeResampler(const AVFrame& frame)
{
    // A rate outside 1..kMaximumTrackRate leaves no resampler, and convert then ends the track.
    if (frame.sample_rate < 1 || frame.sample_rate > kMaximumTrackRate)
        return false;
    SwrContext* raw = nullptr;
    // FFmpeg 5.1 takes the layouts by non-const pointer but only reads them.
    auto* layout = const_cast<AVChannelLayout*>(&frame.ch_layout);
    // Input and output share the frame's layout, so only the sample format (to S16) and the rate
    // (to decodeRate) change.
    const int rc = swr_alloc_set_opts2(&raw, layout, AV_SAMPLE_FMT_S16, format_.decodeRate, layout,
                                       static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
    resampler_.reset(raw);
    if (rc < 0 || swr_init(raw) < 0) {
        resampler_.reset();
        return false;
    }
    // The format and rate are recorded so that convert can drop later frames that no longer match
    // this setup.
    format_.channelCount = frame.ch_layout.nb_channels;
    inputSampleFormat_ = frame.format;
    inputSampleRate_ = frame.sample_rate;
    return true;
}

void AudioPCMReader::convert(const AVFrame* frame)
{
    if (!resampler_) {
        // A frame the resampler cannot be built for ends the track. A null frame here means a
        // flush with no resampler.
        if (frame == nullptr || frame->ch_layout.nb_channels < 1 || !makeResampler(*frame)) {
            finished_ = true;
            return;
        }
    }
    // The resampler reads planes as it was set up for: a frame whose layout
    // changed mid-track is dropped rather than misread.
    if (frame != nullptr
        && (frame->ch_layout.nb_channels != format_.channelCount || frame->format != inputSampleFormat_
            || frame->sample_rate != inputSampleRate_))
        return;
    const int inputSamples = frame != nullptr ? frame->nb_samples : 0;
    // swr_get_out_samples bounds the output for this input plus what the filter still holds; for a
    // null frame (flush) that is only the held samples.
    const int room = swr_get_out_samples(resampler_.get(), inputSamples);
    if (room <= 0)
        return;
    const auto channels = static_cast<size_t>(format_.channelCount);
    const size_t offset = pending_.size();
    // Grows pending_ by the bound, converts straight into the new tail, then shrinks it to what
    // was produced. For example, with 2 channels, a room of 1100 and 1024 produced, pending_ keeps
    // 2048 new samples.
    pending_.resize(offset + static_cast<size_t>(room) * channels);
    auto* out = reinterpret_cast<uint8_t*>(pending_.data() + offset);
    const int made = swr_convert(resampler_.get(), &out, room,
                                 frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inputSamples);
    // A negative result from swr_convert adds nothing.
    pending_.resize(offset + static_cast<size_t>(std::max(made, 0)) * channels);
}

void AudioPCMReader::drainResampler()
{
    // Only a resampler that exists can hold back samples to flush.
    if (resampler_)
        convert(nullptr);
}

}  // namespace tv::audio
