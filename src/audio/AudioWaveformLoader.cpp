/*
 * Builds waveform data for a file by decoding it to 16-bit samples and reducing each block two
 * ways: one coarse overview probe per block, and left/right peak envelopes in buckets of a fixed
 * number of frames. The overview is then resampled to the requested point count. When a file
 * cannot be opened, or is not a local file, the result is a sine-based synthetic curve seeded by
 * the URL's hash. The asynchronous requests run loadWaveform on the global thread pool and put the
 * result in a mutex-guarded cache. Least-recently-used entries are evicted past the limit.
 */
#include "audio/AudioWaveformLoader.h"

#include "audio/AudioPCMReader.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace tv::audio {

namespace {

constexpr double kLevelScale = 1.0 / 32768.0;   // 2^-15: -32768 gives 1.0
constexpr float kMinSyntheticValue = 0.15F;
constexpr int kSeedRange = 1000000;
constexpr int kEnvelopeProbeStep = 4;            // every fourth frame
constexpr qint64 kOverviewProbesPerBuffer = 16;  // stride divisor, in bytes

float level(std::int16_t value)
{
    return static_cast<float>(std::abs(static_cast<int>(value)) * kLevelScale);
}

// shape rises from 0.4 at the ends to 1.0 mid-curve. The wave is the absolute value of a weighted
// sum of three oscillations, whose weights total 1. The product is clamped to 0.15...1.
float syntheticValue(qint64 i, qint64 count, int seed, bool rightChannel)
{
    const double at = static_cast<double>(i);
    const double shape = 0.6 * std::sin(std::numbers::pi * at / static_cast<double>(count)) + 0.4;
    double wave = 0.0;
    // The right channel shifts the phase by five points and uses slightly different harmonic
    // ratios, so the two synthetic channels differ.
    if (rightChannel) {
        const double a = 0.28 * (static_cast<double>(seed) + at + 5);
        wave = std::fabs(0.55 * std::sin(a) + 0.35 * std::sin(2.1 * a) + 0.1 * std::cos(0.65 * a));
    } else {
        const double a = 0.28 * (static_cast<double>(seed) + at);
        wave = std::fabs(0.6 * std::sin(a) + 0.3 * std::sin(2.3 * a) + 0.1 * std::cos(0.7 * a));
    }
    const double v = shape * wave;
    return v >= 1.0 ? 1.0F : static_cast<float>(std::max(v, double(kMinSyntheticValue)));
}

// The one synthetic curve, with the right channel's wave as an option.
std::vector<float> synthetic(int count, int seed, bool rightChannel)
{
    std::vector<float> values;
    if (count <= 0)
        return values;
    values.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        values.push_back(syntheticValue(i, count, seed, rightChannel));
    return values;
}

std::shared_ptr<const AudioWaveformData> syntheticWaveform(int count, int seed)
{
    auto stereo = AudioWaveformLoader::syntheticStereoEnvelopes(count, seed);
    return std::make_shared<const AudioWaveformData>(AudioWaveformLoader::syntheticEnvelope(count, seed),
                                                     std::move(stereo.left), std::move(stereo.right));
}

// Peaks of the probed frames per bucket; counter and peaks carry over from
// one block to the next.
struct EnvelopeAccumulator {
    qint64 framesPerBucket = 1;
    qint64 counter = 0;
    float leftPeak = 0.0F;
    float rightPeak = 0.0F;
    std::vector<float> left;
    std::vector<float> right;

    // Only every kEnvelopeProbeStep-th frame is read, but counter advances by the full step. For
    // example, with 400 frames per bucket a bucket closes after 100 probes.
    void add(const std::vector<std::int16_t>& block, int channels)
    {
        const qint64 frames = static_cast<qint64>(block.size()) / channels;
        for (qint64 frame = 0; frame < frames; frame += kEnvelopeProbeStep) {
            const std::int16_t* values = block.data() + frame * channels;
            leftPeak = std::max(leftPeak, level(values[0]));
            // A mono block reads its single channel for both sides.
            rightPeak = std::max(rightPeak, level(values[channels >= 2 ? 1 : 0]));
            counter += kEnvelopeProbeStep;
            if (counter >= framesPerBucket)
                flush();
        }
    }

    void flush()
    {
        left.push_back(leftPeak);
        right.push_back(rightPeak);
        counter = 0;
        leftPeak = 0.0F;
        rightPeak = 0.0F;
    }
};

// About eight probes per block, on whichever channel they fall.
float overviewProbe(const std::vector<std::int16_t>& block)
{
    // The stride comes from the byte size, so a block of 1024 values (2048 bytes) gets stride 128
    // and 8 probes. Blocks of 8 values or fewer get stride 1 and are read in full.
    const auto values = static_cast<qint64>(block.size());
    const qint64 bytes = values * 2;
    const qint64 stride = std::max<qint64>(bytes, kOverviewProbesPerBuffer) / kOverviewProbesPerBuffer;
    float peak = 0.0F;
    for (qint64 position = 0; position < values; position += stride)
        peak = std::max(peak, level(block[static_cast<size_t>(position)]));
    return peak;
}

template <typename T, typename Work>
QFuture<T> runInBackground(Work work)
{
    // The promise is shared with the task so it stays alive after this function returns. It is
    // started before the future is handed out.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

}  // namespace

AudioWaveformLoader& AudioWaveformLoader::shared()
{
    static AudioWaveformLoader loader;
    return loader;
}

int AudioWaveformLoader::seedFor(const QUrl& url)
{
    // The modulus keeps every seed in 0...999999.
    return static_cast<int>(qHash(url, 0) % kSeedRange);
}

int AudioWaveformLoader::seedFor(const QUuid& id)
{
    return static_cast<int>(qHash(id, 0) % kSeedRange);
}

std::vector<float> AudioWaveformLoader::syntheticEnvelope(int count, int seed)
{
    return synthetic(count, seed, false);
}

float AudioWaveformLoader::syntheticEnvelopeValue(qint64 index, qint64 count, int seed)
{
    return count <= 0 ? 0.0F : syntheticValue(index, count, seed, false);
}

AudioWaveformLoader::StereoEnvelopes AudioWaveformLoader::syntheticStereoEnvelopes(int count, int seed)
{
    return {synthetic(count, seed, false), synthetic(count, seed, true)};
}

// Shrinking takes the maximum of each bucket [trunc(step*i), trunc(step*(i+1))). For example, 10
// values to 4 points gives step 2.5 and buckets 0-1, 2-4, 5-6, 7-9.
std::vector<float> AudioWaveformLoader::resampleOverview(const std::vector<float>& values, int count)
{
    const auto n = static_cast<qint64>(values.size());
    if (n == 0 || count <= 0)
        return {};
    if (count == n)
        return values;
    if (count > n) {
        std::vector<float> grown = values;
        grown.resize(static_cast<size_t>(count), values.back());
        return grown;
    }
    std::vector<float> shrunk;
    shrunk.reserve(static_cast<size_t>(count));
    const double step = static_cast<double>(n) / count;
    for (int i = 0; i < count; ++i) {
        const auto start = static_cast<qint64>(step * i);
        const auto end = std::min(n, static_cast<qint64>(step * (i + 1)));
        // A bucket of near-silent values still draws at least kMinOverviewValue.
        float peak = kMinOverviewValue;
        for (qint64 k = start; k < end; ++k)
            peak = std::max(peak, values[static_cast<size_t>(k)]);
        shrunk.push_back(peak);
    }
    return shrunk;
}

std::shared_ptr<const AudioWaveformData> AudioWaveformLoader::loadWaveform(const QUrl& url, int count,
                                                                           int bucketsPerSecond)
{
    const int seed = seedFor(url);
    if (!url.isLocalFile())
        return syntheticWaveform(count, seed);
    auto reader = AudioPCMReader::open(url.toLocalFile(), kDecodeRate);
    if (!reader)
        return syntheticWaveform(count, seed);

    const int channels = reader->format().channelCount;
    // For example, 8000 Hz at 20 buckets per second gives 400 frames per bucket. A zero or
    // negative rate is treated as 1.
    const qint64 framesPerBucket = reader->format().decodeRate / std::max(bucketsPerSecond, 1);
    EnvelopeAccumulator envelopes;
    envelopes.framesPerBucket = framesPerBucket < 2 ? 1 : framesPerBucket;
    std::vector<float> rawOverview;
    std::vector<std::int16_t> block;
    while (reader->readBlock(block)) {
        // The channel count is known for sure once audio has been decoded.
        const int blockChannels = reader->format().channelCount;
        // Only the first kMaxRawOverviewCount blocks feed the overview; later blocks still feed
        // the envelopes.
        if (static_cast<qsizetype>(rawOverview.size()) < kMaxRawOverviewCount)
            rawOverview.push_back(overviewProbe(block));
        envelopes.add(block, blockChannels > 0 ? blockChannels : channels);
    }
    // A last, partly filled bucket is still emitted, so the tail of the file appears in the
    // envelopes.
    if (envelopes.counter > 0)
        envelopes.flush();

    // With no decoded block at all, the envelopes stay empty, and cachedEnvelopes() then treats
    // the entry as absent.
    std::vector<float> overview = rawOverview.empty() ? syntheticEnvelope(count, seed) : resampleOverview(rawOverview, count);
    return std::make_shared<const AudioWaveformData>(std::move(overview), std::move(envelopes.left),
                                                     std::move(envelopes.right));
}

QFuture<AudioWaveformLoader::StereoEnvelopes> AudioWaveformLoader::envelopes(const QUrl& url, int bucketsPerSecond)
{
    if (auto hit = cachedEnvelopes(url))
        return QtFuture::makeReadyFuture(std::move(*hit));
    // The task captures `this`, so the loader must outlive the future. The 120-point overview it
    // caches replaces any overview stored earlier for this URL.
    return runInBackground<StereoEnvelopes>([this, url, bucketsPerSecond] {
        auto data = loadWaveform(url, kEnvelopeOverviewPointCount, bucketsPerSecond);
        store(url, data);
        return StereoEnvelopes{data->leftEnvelope, data->rightEnvelope};
    });
}

QFuture<std::vector<float>> AudioWaveformLoader::samples(const QUrl& url, int count)
{
    // A cache hit returns the stored overview even when its length differs from `count`.
    if (auto hit = cached(url))
        return QtFuture::makeReadyFuture(hit->samples);
    return runInBackground<std::vector<float>>([this, url, count] {
        auto data = loadWaveform(url, count, kDefaultBucketsPerSecond);
        store(url, data);
        return data->samples;
    });
}

std::optional<AudioWaveformLoader::StereoEnvelopes> AudioWaveformLoader::cachedEnvelopes(const QUrl& url) const
{
    const auto data = cached(url);
    if (!data || data->leftEnvelope.empty())
        return std::nullopt;
    return StereoEnvelopes{data->leftEnvelope, data->rightEnvelope};
}

std::vector<float> AudioWaveformLoader::cachedSamples(const QUrl& url) const
{
    const auto data = cached(url);
    return data ? data->samples : std::vector<float>();
}

std::shared_ptr<const AudioWaveformData> AudioWaveformLoader::cached(const QUrl& url) const
{
    std::lock_guard lock(cacheMutex_);
    const auto found = cache_.find(url);
    if (found == cache_.end())
        return nullptr;
    // Reading refreshes the entry's use stamp, so entries read often survive eviction.
    found->lastUse = ++useCounter_;
    return found->data;
}

void AudioWaveformLoader::store(const QUrl& url, std::shared_ptr<const AudioWaveformData> data)
{
    // Declared before the lock guard, so it is destroyed after the lock is released.
    std::shared_ptr<const AudioWaveformData> evicted;  // freed outside the lock
    std::lock_guard lock(cacheMutex_);
    // QHash::insert replaces an existing entry for the same URL, so the size grows only for new
    // files.
    cache_.insert(url, CacheEntry{std::move(data), ++useCounter_});
    if (cache_.size() <= kCacheLimit)
        return;
    // A linear scan finds the smallest use stamp; this runs only when the cache holds kCacheLimit
    // + 1 entries.
    auto oldest = cache_.begin();
    for (auto it = cache_.begin(); it != cache_.end(); ++it) {
        if (it->lastUse < oldest->lastUse)
            oldest = it;
    }
    evicted = std::move(oldest->data);
    cache_.erase(oldest);
}

}  // namespace tv::audio
