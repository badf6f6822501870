#pragma once
// The per-player processor of a playlist cue's audio, applied in place to
// every decoded buffer before it is scheduled: the cue's parametric
// equaliser (one peaking section per band, in series), then its channel
// matrix or else its routing list (within the buffer's own channels), then
// the master limiter, which also measures its gain reduction.
//
// Threads: the setters and getters of the settings belong to the owner's
// thread (the main thread). process() runs on the player's audio feed, one
// call at a time; it takes no lock that is held for long (a try-lock picks up
// new settings when they are free), allocates and frees nothing, and never
// logs or waits. Settings reach it as immutable packages; packages it has let
// go are freed by the next setter call, on the owner's thread.
// latestGainReductionDB() and sampleRate() may be read from any thread.

#include "audio/AudioBufferListView.h"
#include "audio/MasterAudioLimiter.h"
#include "model/AudioChannelMatrix.h"
#include "model/ParametricEQBand.h"
#include "model/PlanarAudioBuffer.h"

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace tv::audio {

class AudioEQProcessor {
public:
    // The rate filters are designed for until the first buffer tells its own.
    static constexpr double kDefaultSampleRate = 48000.0;
    // Routing works through one scratch area of this many floats, made once
    // (256 KiB: 1024 frames of 64 channels); longer buffers are routed in
    // chunks, which gives the same result because routing is per frame.
    static constexpr qint64 kScratchSampleCount = 65536;
    // process(PlanarAudioBuffer&) passes at most this many planes (the
    // channel matrix's limit); further planes are left untouched.
    static constexpr qint64 kMaxPlanarChannelCount = model::AudioChannelMatrix::kMaxChannelCount;

    AudioEQProcessor();
    ~AudioEQProcessor();
    AudioEQProcessor(const AudioEQProcessor&) = delete;
    AudioEQProcessor& operator=(const AudioEQProcessor&) = delete;

    // Eight enabled bands at 64 Hz ... 8 kHz (octaves apart), 0 dB, Q 1.
    [[nodiscard]] static std::vector<model::ParametricEQBand> defaultBands();

    // ---- settings (owner's thread) ----
    // One section per band in band order. Sections that exist keep their
    // running state; new ones start from rest; sections past the new band
    // count are dropped with their state.
    void updateBands(std::vector<model::ParametricEQBand> bands);
    [[nodiscard]] const std::vector<model::ParametricEQBand>& eqBands() const { return bands_; }

    void setLimiter(MasterAudioLimiter limiter);
    [[nodiscard]] MasterAudioLimiter limiter() const { return limiter_; }

    // Entry m names the 0-based source channel of output channel m;
    // negative means silence. Ignored while a channel matrix is set.
    void setAudioRoutingMatrix(std::optional<std::vector<qint64>> routing);
    [[nodiscard]] const std::optional<std::vector<qint64>>& audioRoutingMatrix() const { return routing_; }

    void setAudioChannelMatrix(std::optional<model::AudioChannelMatrix> matrix);
    [[nodiscard]] const std::optional<model::AudioChannelMatrix>& audioChannelMatrix() const { return matrix_; }

    // Set by the owner for the program buffers' processors; processing does
    // not depend on it.
    void setIsProgramOutput(bool isProgramOutput) { isProgramOutput_ = isProgramOutput; }
    [[nodiscard]] bool isProgramOutput() const { return isProgramOutput_; }

    // ---- readings (any thread) ----
    // The deepest limiter reduction of any channel of the last buffer list
    // that had buffers, in dB (0 or negative).
    [[nodiscard]] float latestGainReductionDB() const { return latestGainReductionDB_.load(std::memory_order_relaxed); }
    // The rate the filters are designed for: the rate of the last buffers.
    [[nodiscard]] double sampleRate() const { return designRate_.load(std::memory_order_relaxed); }

    // ---- audio (the player's feed, one call at a time) ----
    void process(AudioBufferListView buffers);
    // De-interleaved audio, one buffer per plane, at the buffer's own rate.
    void process(model::PlanarAudioBuffer& buffer);

private:
    struct Package;

    void publish();
    void adoptPendingPackage();
    void designFor(Package& package, double rate);
    void equalise(Package& package, std::span<AudioBufferRef> buffers);
    void applyChannelMatrix(const Package& package, std::span<AudioBufferRef> buffers, qint64 channels);
    void applyRoutingList(const Package& package, std::span<AudioBufferRef> buffers, qint64 channels);
    void applyRoutingListInterleaved(const Package& package, AudioBufferRef buffer);
    [[nodiscard]] static float limit(const Package& package, std::span<AudioBufferRef> buffers);

    // Owner's thread: the settings as last given.
    std::vector<model::ParametricEQBand> bands_;
    MasterAudioLimiter limiter_;
    std::optional<std::vector<qint64>> routing_;
    std::optional<model::AudioChannelMatrix> matrix_;
    bool isProgramOutput_ = false;

    // Every package not yet freed, the one in use and the newest one not yet
    // picked up. Guarded by publishMutex_; the audio side only try-locks.
    std::mutex publishMutex_;
    std::vector<std::unique_ptr<Package>> packages_;
    Package* inUse_ = nullptr;
    Package* pending_ = nullptr;

    // Audio side only.
    Package* audioPackage_ = nullptr;
    std::vector<float> scratch_;

    std::atomic<float> latestGainReductionDB_{0.0F};
    std::atomic<double> designRate_{kDefaultSampleRate};
};

}  // namespace tv::audio
