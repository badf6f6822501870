/*
 * Applies a parametric EQ to float audio in place, then optional channel routing (a gain matrix,
 * or a list naming one source per output), then a limiter. Each setter rebuilds an immutable
 * Package, and publish() hands it over under publishMutex_. process() takes up the pending package
 * only if it can get the lock without waiting, carrying each filter's state over by band position.
 * Replaced packages are freed by publish() and the destructor, never in process(). The audio side
 * redesigns filters when the sample rate changes and records that rate, so packages published
 * later are designed for it.
 */
#include "audio/AudioEQProcessor.h"

#include "audio/BiquadFilter.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace tv::audio {

namespace {

// Eight bands, each roughly an octave above the last.
constexpr std::array<float, 8> kDefaultBandFrequencies{64.0F, 125.0F, 250.0F, 500.0F,
                                                       1000.0F, 2000.0F, 4000.0F, 8000.0F};

// One live crosspoint of a channel matrix, 0-based.
struct Crosspoint {
    // Zero-based here, while the matrix keys count from 1.
    qint64 input = 0;
    qint64 output = 0;
    float gain = 0.0F;
};

// Parses "3->12" into (3, 12); only the exact form the matrix writes counts.
std::optional<std::pair<qint64, qint64>> parseCrosspointKey(const QString& key)
{
    const qsizetype arrow = key.indexOf(QStringLiteral("->"));
    // An arrow at position 0 ("->3") leaves no input number; -1 means there is no arrow.
    if (arrow <= 0)
        return std::nullopt;
    bool inputOk = false;
    bool outputOk = false;
    const qint64 input = key.left(arrow).toLongLong(&inputOk);
    const qint64 output = key.mid(arrow + 2).toLongLong(&outputOk);
    // The parsed pair must print back to exactly the same key, so any other spelling that
    // toLongLong still accepts is dropped.
    if (!inputOk || !outputOk || model::AudioChannelMatrix::crosspointKey(input, output) != key)
        return std::nullopt;
    return std::pair{input, output};
}

qint64 samplesOfChannel(qint64 sampleCount, qint64 channel, qint64 channelCount)
{
    // Counts the samples of one channel in an interleaved run. With 7 samples and 2 channels,
    // channel 0 gets (7 - 0 + 1) / 2 = 4 (indices 0, 2, 4 and 6) and channel 1 gets (7 - 1 + 1) /
    // 2 = 3.
    return sampleCount > channel ? (sampleCount - channel + channelCount - 1) / channelCount : 0;
}

}  // namespace

// Everything process() needs, fixed when published. Only `filters` and
// `designedRate` change afterwards, and only on the audio side.
struct AudioEQProcessor::Package {
    std::vector<model::ParametricEQBand> bands;
    MasterAudioLimiter limiter;
    std::vector<qint64> routing;         // empty: no routing list to apply
    bool hasChannelMatrix = false;
    qint64 matrixInputCount = 0;
    qint64 matrixOutputCount = 0;
    std::vector<Crosspoint> crosspoints;  // sorted by input, then output

    std::vector<BiquadFilter> filters;   // one per band
    // Compared with each call's rate, so coefficients are recomputed only when the rate changes.
    double designedRate = 0.0;
};

AudioEQProcessor::AudioEQProcessor()
    : bands_(defaultBands()), scratch_(static_cast<size_t>(kScratchSampleCount), 0.0F)
{
    // The first package is adopted directly, so audioPackage_ already points at a package when
    // process() first runs.
    publish();
    std::lock_guard lock(publishMutex_);
    inUse_ = pending_;
    pending_ = nullptr;
    audioPackage_ = inUse_;
}

AudioEQProcessor::~AudioEQProcessor() = default;

std::vector<model::ParametricEQBand> AudioEQProcessor::defaultBands()
{
    std::vector<model::ParametricEQBand> bands;
    bands.reserve(kDefaultBandFrequencies.size());
    for (const float frequency : kDefaultBandFrequencies)
        bands.emplace_back(frequency, 0.0F, 1.0F, true);
    return bands;
}

void AudioEQProcessor::updateBands(std::vector<model::ParametricEQBand> bands)
{
    bands_ = std::move(bands);
    publish();
}

void AudioEQProcessor::setLimiter(MasterAudioLimiter limiter)
{
    limiter_ = limiter;
    publish();
}

void AudioEQProcessor::setAudioRoutingMatrix(std::optional<std::vector<qint64>> routing)
{
    routing_ = std::move(routing);
    publish();
}

void AudioEQProcessor::setAudioChannelMatrix(std::optional<model::AudioChannelMatrix> matrix)
{
    matrix_ = std::move(matrix);
    publish();
}

void AudioEQProcessor::publish()
{
    auto package = std::make_unique<Package>();
    package->bands = bands_;
    package->limiter = limiter_;
    // A list whose entries are all negative would only silence every channel. It is left out, and
    // the audio passes through unrouted.
    if (routing_ && std::any_of(routing_->begin(), routing_->end(), [](qint64 source) { return source >= 0; }))
        package->routing = *routing_;
    if (matrix_) {
        package->hasChannelMatrix = true;
        package->matrixInputCount = matrix_->inputCount;
        package->matrixOutputCount = matrix_->outputCount;
        for (const auto& [key, gain] : matrix_->gains) {
            const auto crosspoint = parseCrosspointKey(key);
            const auto singleGain = static_cast<float>(gain);
            // Gains at or below kSilentGain are skipped, and so is a NaN, since the comparison is
            // false for it.
            if (!crosspoint || !(singleGain > static_cast<float>(model::AudioChannelMatrix::kSilentGain)))
                continue;
            const auto [input, output] = *crosspoint;
            // Keys naming a channel outside the matrix's 1-based range are dropped.
            if (input < 1 || output < 1 || input > matrix_->inputCount || output > matrix_->outputCount)
                continue;
            package->crosspoints.push_back({input - 1, output - 1, singleGain});
        }
        // The sort fixes the order in which contributions are summed, whatever order the gains
        // came in.
        std::sort(package->crosspoints.begin(), package->crosspoints.end(), [](const Crosspoint& a, const Crosspoint& b) {
            return std::pair{a.input, a.output} < std::pair{b.input, b.output};
        });
    }
    package->filters.resize(package->bands.size());
    // Designed for the rate the audio side last used. A relaxed load is enough, because process()
    // redesigns anyway when its rate differs.
    designFor(*package, designRate_.load(std::memory_order_relaxed));

    std::vector<std::unique_ptr<Package>> released;
    {
        std::lock_guard lock(publishMutex_);
        // A package still waiting is replaced; it is then neither in use nor pending, and the
        // partition below releases it.
        pending_ = package.get();
        packages_.push_back(std::move(package));
        // Moves the at most two packages still referenced to the front, and leaves the rest to
        // release.
        auto kept = std::stable_partition(packages_.begin(), packages_.end(), [this](const auto& held) {
            return held.get() == inUse_ || held.get() == pending_;
        });
        std::move(kept, packages_.end(), std::back_inserter(released));
        packages_.erase(kept, packages_.end());
    }
    // `released` is freed here, on this thread, outside the lock.
}

void AudioEQProcessor::designFor(Package& package, double rate)
{
    for (size_t i = 0; i < package.filters.size(); ++i)
        package.filters[i].coefficients = BiquadCoefficients::peaking(package.bands[i], rate);
    package.designedRate = rate;
}

void AudioEQProcessor::adoptPendingPackage()
{
    // The audio thread never waits for a publisher. If the lock is busy, it keeps the current
    // package until a later call.
    std::unique_lock lock(publishMutex_, std::try_to_lock);
    if (!lock.owns_lock() || pending_ == nullptr)
        return;
    // Sections keep their state by position; those past the new count go.
    const size_t kept = std::min(inUse_->filters.size(), pending_->filters.size());
    for (size_t i = 0; i < kept; ++i) {
        pending_->filters[i].z1 = inUse_->filters[i].z1;
        pending_->filters[i].z2 = inUse_->filters[i].z2;
    }
    inUse_ = pending_;
    pending_ = nullptr;
    audioPackage_ = inUse_;
}

void AudioEQProcessor::process(model::PlanarAudioBuffer& buffer)
{
    // Planes beyond kMaxPlanarChannelCount are left unprocessed.
    std::array<AudioBufferRef, static_cast<size_t>(kMaxPlanarChannelCount)> refs{};
    const size_t count = std::min(buffer.channels.size(), refs.size());
    for (size_t i = 0; i < count; ++i) {
        auto& plane = buffer.channels[i];
        // The length is clamped to both frameLength and the plane's size, and an empty plane
        // becomes a null buffer.
        const qint64 samples = std::min<qint64>(buffer.frameLength, static_cast<qint64>(plane.size()));
        refs[i] = AudioBufferRef{plane.empty() ? nullptr : plane.data(), 1, std::max<qint64>(samples, 0)};
    }
    process(AudioBufferListView{std::span(refs.data(), count), buffer.format.sampleRate});
}

void AudioEQProcessor::process(AudioBufferListView list)
{
    const std::span<AudioBufferRef> buffers = list.buffers;
    if (buffers.empty())
        return;
    adoptPendingPackage();
    Package& package = *audioPackage_;

    const double rate = list.sampleRate;
    // A NaN, infinite, zero or negative rate keeps the current design. designFor only rewrites
    // coefficients, so z1 and z2 survive a redesign.
    if (std::isfinite(rate) && rate > 0.0 && rate != package.designedRate) {
        designFor(package, rate);
        // Recorded so that the next published package is designed at this rate from the start.
        designRate_.store(rate, std::memory_order_relaxed);
    }

    equalise(package, buffers);

    // Two or more buffers give one channel per buffer, and a single buffer gives its own
    // channelCount. One interleaved stereo buffer is 2 channels, interleaved; one mono buffer is
    // 1, not interleaved.
    const qint64 channels = buffers.size() >= 2 ? static_cast<qint64>(buffers.size()) : buffers[0].channelCount;
    const bool interleaved = buffers.size() == 1 && channels > 1;
    // A channel matrix takes precedence over the routing list, and it is never applied to an
    // interleaved buffer, which then stays unrouted.
    if (package.hasChannelMatrix) {
        if (!interleaved)
            applyChannelMatrix(package, buffers, channels);
    } else if (!package.routing.empty()) {
        if (interleaved)
            applyRoutingListInterleaved(package, buffers[0]);
        else
            applyRoutingList(package, buffers, channels);
    }

    // The limiter runs last, after routing, and the stored value is the deepest reduction in dB
    // across all buffers.
    latestGainReductionDB_.store(limit(package, buffers), std::memory_order_relaxed);
}

void AudioEQProcessor::equalise(Package& package, std::span<AudioBufferRef> buffers)
{
    constexpr qint64 stateChannels = BiquadFilter::kStateChannelCount;
    // Each interleaved channel is filtered with a stride of the channel count in state slot ch.
    // Channels from kStateChannelCount on pass unfiltered.
    if (buffers.size() == 1) {
        const AudioBufferRef& buffer = buffers[0];
        if (buffer.data == nullptr)
            return;
        const qint64 channels = std::max<qint64>(buffer.channelCount, 1);
        for (qint64 ch = 0; ch < std::min(channels, stateChannels); ++ch) {
            const qint64 count = samplesOfChannel(buffer.sampleCount, ch, channels);
            // Every band runs over the whole channel in turn, making a cascade.
            for (BiquadFilter& filter : package.filters)
                filter.run(buffer.data + ch, count, channels, static_cast<int>(ch));
        }
        return;
    }
    // With separate planes, buffer k uses state slot k.
    const qint64 filtered = std::min(static_cast<qint64>(buffers.size()), stateChannels);
    for (qint64 k = 0; k < filtered; ++k) {
        const AudioBufferRef& buffer = buffers[static_cast<size_t>(k)];
        if (buffer.data == nullptr)
            continue;
        for (BiquadFilter& filter : package.filters)
            filter.run(buffer.data, buffer.sampleCount, 1, static_cast<int>(k));
    }
}

namespace {

// Frames every plane of a mono or de-interleaved list holds: buffer 0's
// length, shortened to that of any shorter buffer with data.
qint64 commonFrameCount(std::span<const AudioBufferRef> buffers, qint64 channels)
{
    // Starts from buffer 0's count even when its data is null.
    qint64 frames = buffers[0].sampleCount;
    for (qint64 m = 0; m < channels; ++m) {
        const AudioBufferRef& buffer = buffers[static_cast<size_t>(m)];
        if (buffer.data != nullptr)
            frames = std::min(frames, buffer.sampleCount);
    }
    return std::max<qint64>(frames, 0);
}

// The scratch never overlaps the buffers it reads from.
void addScaled(float* __restrict sum, const float* __restrict source, qint64 count, float gain)
{
    // __restrict promises the two ranges do not overlap, which lets the loop be vectorised.
    for (qint64 f = 0; f < count; ++f)
        sum[f] += source[f] * gain;
}

}  // namespace

void AudioEQProcessor::applyChannelMatrix(const Package& package, std::span<AudioBufferRef> buffers, qint64 channels)
{
    // More channels than scratch floats would make chunk 0, and the loop below would never
    // advance.
    if (channels < 1 || channels > kScratchSampleCount || static_cast<qint64>(buffers.size()) < channels)
        return;
    const qint64 frames = commonFrameCount(buffers, channels);
    const qint64 inputs = std::min(package.matrixInputCount, channels);
    const qint64 outputs = std::min(package.matrixOutputCount, channels);
    if (frames == 0 || inputs < 1 || outputs < 1)
        return;

    // The scratch is split into one region per channel. With S floats and 3 channels, each region
    // holds S/3 frames (rounded down), and that many frames are handled per pass.
    const qint64 chunk = kScratchSampleCount / channels;
    for (qint64 start = 0; start < frames; start += chunk) {
        const qint64 n = std::min(chunk, frames - start);
        for (qint64 m = 0; m < channels; ++m)
            std::fill_n(scratch_.data() + m * chunk, static_cast<size_t>(n), 0.0F);
        // Only crosspoints inside both the matrix and the buffer count take part, each adding into
        // its output's region.
        for (const Crosspoint& point : package.crosspoints) {
            if (point.input >= inputs || point.output >= outputs)
                continue;
            const float* source = buffers[static_cast<size_t>(point.input)].data;
            if (source == nullptr)
                continue;
            addScaled(scratch_.data() + point.output * chunk, source + start, n, point.gain);
        }
        // Written back only after every sum is made, since the sources are the same buffers that
        // are overwritten.
        for (qint64 m = 0; m < channels; ++m) {
            float* target = buffers[static_cast<size_t>(m)].data;
            if (target != nullptr)
                std::memcpy(target + start, scratch_.data() + m * chunk, static_cast<size_t>(n) * sizeof(float));
        }
    }
}

void AudioEQProcessor::applyRoutingList(const Package& package, std::span<AudioBufferRef> buffers, qint64 channels)
{
    if (channels < 1 || channels > kScratchSampleCount || static_cast<qint64>(buffers.size()) < channels)
        return;
    const qint64 frames = commonFrameCount(buffers, channels);
    const qint64 listSize = static_cast<qint64>(package.routing.size());
    const qint64 chunk = kScratchSampleCount / channels;
    for (qint64 start = 0; start < frames; start += chunk) {
        const qint64 n = std::min(chunk, frames - start);
        // Every source is read before any buffer is written.
        for (qint64 m = 0; m < channels; ++m) {
            float* copy = scratch_.data() + m * chunk;
            // Entries past the list's end, and negative ones, give silence. Routing {1, 0} over 3
            // channels swaps the first two and silences the third.
            const qint64 source = m < listSize ? package.routing[static_cast<size_t>(m)] : -1;
            // A source at or beyond the channel count also gives silence.
            const float* from = source >= 0 && source < channels ? buffers[static_cast<size_t>(source)].data : nullptr;
            if (from != nullptr)
                std::memcpy(copy, from + start, static_cast<size_t>(n) * sizeof(float));
            else
                std::fill_n(copy, static_cast<size_t>(n), 0.0F);
        }
        for (qint64 m = 0; m < channels; ++m) {
            float* target = buffers[static_cast<size_t>(m)].data;
            if (target != nullptr)
                std::memcpy(target + start, scratch_.data() + m * chunk, static_cast<size_t>(n) * sizeof(float));
        }
    }
}

void AudioEQProcessor::applyRoutingListInterleaved(const Package& package, AudioBufferRef buffer)
{
    const qint64 channels = buffer.channelCount;
    if (buffer.data == nullptr || channels > kScratchSampleCount)
        return;
    // A trailing partial frame (a sample count not divisible by the channel
    // count) is left as it is.
    const qint64 frames = std::max<qint64>(buffer.sampleCount, 0) / channels;
    const qint64 listSize = static_cast<qint64>(package.routing.size());
    const qint64 chunk = kScratchSampleCount / channels;
    for (qint64 start = 0; start < frames; start += chunk) {
        const qint64 n = std::min(chunk, frames - start);
        // Each frame is read from the buffer and written into the scratch with the same
        // interleaving.
        const float* in = buffer.data + start * channels;
        float* out = scratch_.data();
        for (qint64 f = 0; f < n; ++f, in += channels, out += channels) {
            for (qint64 m = 0; m < channels; ++m) {
                const qint64 source = m < listSize ? package.routing[static_cast<size_t>(m)] : -1;
                out[m] = source >= 0 && source < channels ? in[source] : 0.0F;
            }
        }
        // Copied back a chunk at a time. Writing in place would overwrite a source that a later
        // output of the same frame still reads.
        std::memcpy(buffer.data + start * channels, scratch_.data(), static_cast<size_t>(n * channels) * sizeof(float));
    }
}

float AudioEQProcessor::limit(const Package& package, std::span<AudioBufferRef> buffers)
{
    // 0 dB means no reduction; min keeps the most negative value seen.
    float deepest = 0.0F;
    for (const AudioBufferRef& buffer : buffers) {
        if (buffer.data == nullptr)
            continue;
        const qint64 channels = std::max<qint64>(buffer.channelCount, 1);
        // Bounded by sampleCount too, so no channel with zero samples is passed to the limiter.
        for (qint64 ch = 0; ch < std::min(channels, buffer.sampleCount); ++ch) {
            const qint64 count = samplesOfChannel(buffer.sampleCount, ch, channels);
            deepest = std::min(deepest, package.limiter.limit(buffer.data + ch, count, channels));
        }
    }
    return deepest;
}

}  // namespace tv::audio
