#pragma once
// Turns the sound of an audio or video file into waveform pictures: a peak
// overview with a fixed number of points and a left and right peak envelope
// with a fixed number of values per second. Decodes the file's first audio
// track at 8 kHz (16-bit) through FFmpeg, keeps results per file in a
// memory cache of 200 files, and falls back to a deterministic synthetic
// waveform whenever a file has no readable sound, so a display is never
// empty. Nothing fails and nothing is reported.
//
// Threads: every member may be called from any thread. The asynchronous
// requests decode on the shared background pool (never on the caller's
// thread) and store their result in the cache only when it is complete. Two
// overlapping requests for one file both decode it; the later store wins. A
// loader outlives its requests (the shared one lives as long as the process).

#include "audio/AudioWaveformData.h"

#include <QFuture>
#include <QHash>
#include <QUrl>
#include <QUuid>

#include <QtGlobal>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::audio {

class AudioWaveformLoader {
public:
    static constexpr qsizetype kCacheLimit = 200;
    static constexpr int kEnvelopeOverviewPointCount = 120;
    static constexpr int kDefaultBucketsPerSecond = 20;
    static constexpr int kDecodeRate = 8000;                 // hertz
    static constexpr qsizetype kMaxRawOverviewCount = 8192;
    static constexpr float kMinOverviewValue = 0.12F;       // floor of a shrunk overview

    struct StereoEnvelopes {
        std::vector<float> left;
        std::vector<float> right;
        friend bool operator==(const StereoEnvelopes&, const StereoEnvelopes&) = default;
    };

    // The process's loader, made on first use.
    [[nodiscard]] static AudioWaveformLoader& shared();

    AudioWaveformLoader() = default;
    AudioWaveformLoader(const AudioWaveformLoader&) = delete;
    AudioWaveformLoader& operator=(const AudioWaveformLoader&) = delete;

    // The cached envelopes when present and non-empty; otherwise loads the
    // file (120-point overview, `bucketsPerSecond` values per second),
    // caches all three lists and gives the envelopes.
    [[nodiscard]] QFuture<StereoEnvelopes> envelopes(const QUrl& url, int bucketsPerSecond);
    // The cached overview whatever its length; otherwise loads the file with
    // `count` points and 20 values per second, caches and gives the overview.
    [[nodiscard]] QFuture<std::vector<float>> samples(const QUrl& url, int count);
    // Never loads: none when the file is not cached or its left envelope is
    // empty.
    [[nodiscard]] std::optional<StereoEnvelopes> cachedEnvelopes(const QUrl& url) const;
    // Never loads: the cached overview, empty when the file is not cached.
    [[nodiscard]] std::vector<float> cachedSamples(const QUrl& url) const;

    // Decodes now, on the calling thread (a worker: it reads the whole
    // file). Never fails: a file without readable sound gives the synthetic
    // overview and envelopes of `count` points; a file whose track gives no
    // data gives a synthetic overview and empty envelopes.
    [[nodiscard]] static std::shared_ptr<const AudioWaveformData> loadWaveform(const QUrl& url, int count,
                                                                               int bucketsPerSecond);

    // ---- pure helpers ----
    // The seed of every synthetic result for `url`: the same within a run,
    // small enough that seed + point index stays exact in a double.
    [[nodiscard]] static int seedFor(const QUrl& url);
    // The same reduction of an id's hash: the same in every run.
    [[nodiscard]] static int seedFor(const QUuid& id);
    [[nodiscard]] static std::vector<float> syntheticEnvelope(int count, int seed);
    // Value `index` of syntheticEnvelope(count, seed), without the others:
    // a strip millions of bars long draws only the bars it shows.
    [[nodiscard]] static float syntheticEnvelopeValue(qint64 index, qint64 count, int seed);
    [[nodiscard]] static StereoEnvelopes syntheticStereoEnvelopes(int count, int seed);
    // Shrinks by bucket maxima (floored at 0.12) or grows by repeating the
    // last value.
    [[nodiscard]] static std::vector<float> resampleOverview(const std::vector<float>& values, int count);

private:
    struct CacheEntry {
        std::shared_ptr<const AudioWaveformData> data;
        quint64 lastUse = 0;
    };

    [[nodiscard]] std::shared_ptr<const AudioWaveformData> cached(const QUrl& url) const;
    void store(const QUrl& url, std::shared_ptr<const AudioWaveformData> data);

    mutable std::mutex cacheMutex_;
    mutable QHash<QUrl, CacheEntry> cache_;
    mutable quint64 useCounter_ = 0;
};

}  // namespace tv::audio
