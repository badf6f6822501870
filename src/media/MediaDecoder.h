#pragma once
// MediaDecoder: reads one local media file in presentation order from a
// chosen start time: the first video stream as BGRA8 video samples and the
// first audio stream as two-channel float planar buffers at the stream's own
// rate. From a start time t the first video frame is the one on screen at t
// (the latest frame whose time is at or before t, or the first frame when
// none is), and the audio begins with the sample at or before t; frame
// times are compared with t exactly, never through a rounded tick and never
// by the frames' stated durations, which variable-rate files state only
// nominally. HAP video is passed to the HAP decoder as compressed frames; every
// other codec is decoded by FFmpeg and converted with libswscale. Attached
// pictures (cover art) are not video. Time stamps count from the start of
// the file's earliest chosen stream, so a transport stream that starts at
// 11.4 s or a movie whose edit list trims its start both begin at 0.
//
// A decoder cannot move: a seek makes a new decoder at the new start time.
// It reports its own failures (an error line in the "Playback" developer log
// and a media-decode error to the error manager on the main thread) and
// marks itself failed, so that a caller can tell a failure from the end.
//
// Threads: open() any thread (it blocks on file I/O); prepareReader() and
// its completion on the main thread. nextVideoFrame() is called by one
// thread at a time and nextAudioBuffer() by one thread at a time, the two at
// the same time if wished (they share the file through MediaDemuxer). The
// other members are any thread. Decoders are handed out as shared pointers
// whose last release, on whichever thread it happens, frees the decoder on
// the main thread; the teardown of its reader and codecs, which joins their
// threads, runs on the thread pool (unless Options::freedWhereReleased).

#include "media/HAPCodecType.h"
#include "media/MediaDemuxer.h"
#include "media/SampleTime.h"
#include "media/VideoSample.h"
#include "model/PlanarAudioBuffer.h"

#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QObject;

namespace tv::media {

class HAPDecoder;

struct MediaDecoderOptions {
    // FFmpeg decoder threads (and scaler threads for HD frames); 0 means
    // FFmpeg's automatic choice.
    int decodeThreads = 0;
    MediaDemuxer::Limits queueLimits;
    // HAP frames go to this decoder; the shared one when null.
    std::shared_ptr<HAPDecoder> hapDecoder;
    // Failures also reach the operator's error log. Off for pictures that
    // only preview a file (a browser's thumbnails): a folder of broken files
    // would flood the log; the developer log still names each.
    bool reportsToOperator = true;
    // Decoded video (not HAP) is scaled by the converter to fit inside
    // this many pixels, its aspect kept and never enlarged: a picture
    // shown small is never converted at 4K first. 0 x 0: the frame's size.
    int fitWidth = 0;
    int fitHeight = 0;
    // Off: pictures only. The audio stream is neither demuxed nor decoded;
    // it still counts for where time 0 is, so times match a full decoder's.
    bool readsAudio = true;
    // Frame threads hold back a frame each before the first comes out: a
    // reader that wants one picture soon, not a steady stream, decodes
    // video with slice threads only.
    bool sliceThreadsOnly = false;
    // On: the decoder belongs to one worker, and its last release frees it
    // there, readers and codecs at once, instead of by way of the main
    // thread and the pool (a picture reader's decoder never meets the main
    // thread).
    bool freedWhereReleased = false;
    // On: the file is opened for playing (MediaDemuxer::openForPlayback()),
    // which skips FFmpeg's stream information where the header states all
    // this decoder reads, so that the first frame is decoded once. Off for
    // readers that also ask the file where its keyframes lie.
    bool opensForPlayback = false;
};

class MediaDecoder {
public:
    // Size assumed for video whose stream states none.
    static constexpr std::int64_t kFallbackWidth = 1920;
    static constexpr std::int64_t kFallbackHeight = 1080;
    // Sample rate assumed for audio whose stream states none, in hertz.
    static constexpr int kFallbackSampleRate = 48000;
    // Packets in a row that the video or audio decoder refuses before the
    // file counts as failed; single damaged packets are skipped.
    static constexpr int kMaximumConsecutiveDecodeErrors = 16;

    using Options = MediaDecoderOptions;

    // Start times beyond this are taken as this (keeps every conversion to
    // stream units inside 64 bits).
    static constexpr std::int64_t kLatestStartSeconds = 1'000'000'000;

    // Opens `url` (a local file) at `startTime`, taken exactly as the
    // rational value / timescale; a start of 0 or earlier (or an invalid
    // time) reads from the beginning. Null when the file cannot be opened;
    // that failure is logged and reported.
    [[nodiscard]] static std::shared_ptr<MediaDecoder> open(const QUrl& url, SampleTime startTime,
                                                             const Options& options = {});
    // The same at `startSeconds`, read to the nearest microsecond: a double
    // holds most decimal times only approximately (0.3 is stored as
    // 0.29999...), and a frame at 0.3 s must count as at or before it.
    [[nodiscard]] static std::shared_ptr<MediaDecoder> open(const QUrl& url, double startSeconds,
                                                             const Options& options = {});

    // Opens on a worker thread and calls `completion` on the main thread
    // with the decoder (or null), unless `context` has been destroyed by
    // then (a null context is never considered gone). Main thread.
    static void prepareReader(const QUrl& url, SampleTime startTime, QObject* context,
                              std::function<void(std::shared_ptr<MediaDecoder>)> completion, Options options = {});

    ~MediaDecoder();
    MediaDecoder(const MediaDecoder&) = delete;
    MediaDecoder& operator=(const MediaDecoder&) = delete;

    // The next video frame, marked to display immediately; none at the end
    // of the video, without video, or on failure (then isFailed()).
    [[nodiscard]] std::optional<VideoSample> nextVideoFrame();
    // Moves the video on to `time` (as open() reads a start time): the next
    // nextVideoFrame() is the frame on screen at `time`, found by decoding
    // forward from where the reader is, without converting the frames
    // passed over. A time before the next frame gives that frame. Called
    // by the thread that calls nextVideoFrame().
    void skipVideoTo(SampleTime time);
    void skipVideoTo(double seconds);
    // When the last keyframe at or before `time` is shown, as the file's
    // index names it (an estimate, see MediaDemuxer::keyframeAtOrBefore);
    // none when it names none. Any thread.
    [[nodiscard]] std::optional<SampleTime> videoKeyframeAtOrBefore(SampleTime time) const;
    // The next audio buffer in audioFormat(); none at the end of the audio,
    // without audio, or on failure (then isFailed()).
    [[nodiscard]] std::optional<model::PlanarAudioBuffer> nextAudioBuffer();

    [[nodiscard]] bool hasVideoOutput() const { return static_cast<bool>(video_); }
    [[nodiscard]] bool hasAudioOutput() const { return static_cast<bool>(audio_); }
    // Two channels at the stream's rate; present exactly when there is audio.
    [[nodiscard]] const std::optional<model::AudioFormat>& audioFormat() const { return audioFormat_; }
    [[nodiscard]] bool isHAP() const { return hapCodec_.has_value(); }
    [[nodiscard]] std::optional<HAPCodecType> hapCodec() const { return hapCodec_; }
    // The stream's frame size (kFallback... when it states none); 0 without video.
    [[nodiscard]] std::int64_t videoWidth() const { return videoWidth_; }
    [[nodiscard]] std::int64_t videoHeight() const { return videoHeight_; }
    [[nodiscard]] const QUrl& url() const { return url_; }
    // The file's length in seconds as its container states it (see
    // MediaDemuxer::statedDuration), read when the file was opened.
    [[nodiscard]] std::optional<double> statedDuration() const { return statedDuration_; }
    // Keeps the memory this decoder's frames were decoded into while held,
    // for the next decoder of the same frame size to decode into (see
    // DecodedFramePool); null for HAP, without video, or before a frame.
    // Any thread.
    [[nodiscard]] std::shared_ptr<const void> decodedFrameMemory() const;

    [[nodiscard]] bool isFailed() const { return isFailed_.load(std::memory_order_acquire); }
    // The description of the failure, when the failure had one.
    [[nodiscard]] std::optional<QString> failureError() const;

    // How far the readers' packet queues grew, and whether a stream had to
    // be detached because its reader stopped pulling.
    [[nodiscard]] MediaDemuxer::Statistics demuxStatistics() const { return demuxer_->statistics(); }

private:
    struct VideoReader;
    struct AudioReader;
    struct Setup;

    explicit MediaDecoder(Setup setup);
    // The reader of one stream, into `setup`; `origin` in the stream's units,
    // `start` counted from the origin. False when memory is short. A decoder
    // that cannot be opened leaves setup.setupFailure.
    [[nodiscard]] static bool setUpVideo(Setup& setup, const AVStream& stream, std::int64_t origin,
                                         std::optional<SampleTime> start, const Options& options);
    [[nodiscard]] static bool setUpAudio(Setup& setup, const AVStream& stream, std::int64_t origin,
                                         std::optional<SampleTime> start, const Options& options);

    [[nodiscard]] std::optional<VideoSample> readDecodedFrame();
    // The next frame out of the codec into the reader's frame; false at the
    // end of the video (then finished) or on failure.
    [[nodiscard]] bool decodeNextFrame();
    // While the start frame is sought: true when `frame` lies at or before
    // the start and has been taken (as the new candidate, or dropped as
    // older than it); false when it lies after the start, which ends the search.
    [[nodiscard]] bool holdForStart(AVFrame& frame);
    // The held start frame as a sample, ending the search; none when no
    // frame was held (or it could not be converted).
    [[nodiscard]] std::optional<VideoSample> takeStartFrame();
    [[nodiscard]] std::optional<VideoSample> makeSample(AVFrame& frame);
    [[nodiscard]] std::optional<model::PlanarAudioBuffer> readAudio();
    // While samples before the start are cut: how many samples at the
    // front of `frame` lie before the sample at or before the start time
    // (0 when it begins after the start), or none when the whole frame does.
    [[nodiscard]] std::optional<std::int64_t> samplesBeforeStart(const AVFrame& frame) const;
    // False when the error ends decoding (the file is then failed).
    [[nodiscard]] bool tolerateDecodeError(int& consecutiveErrors, int code);
    void markFailed(const char* message);

    const QUrl url_;
    const QString fileName_;
    const bool reportsToOperator_;
    const bool freedWhereReleased_;
    std::unique_ptr<MediaDemuxer> demuxer_;
    std::unique_ptr<VideoReader> video_;
    std::unique_ptr<AudioReader> audio_;
    std::optional<model::AudioFormat> audioFormat_;
    std::optional<HAPCodecType> hapCodec_;
    std::int64_t videoWidth_ = 0;
    std::int64_t videoHeight_ = 0;
    std::optional<double> statedDuration_;

    std::atomic<bool> isFailed_{false};
    mutable std::mutex failureLock_;
    std::optional<QString> failureError_;  // guarded by failureLock_
};

}  // namespace tv::media
