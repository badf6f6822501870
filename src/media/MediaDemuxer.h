#pragma once
// MediaDemuxer: one opened media file read by two consumers at once, the
// video reader and the audio reader, each on its own thread.
//
// Both readers pull packets through the one demuxer. A reader whose own
// queue is empty demuxes under the demux lock, one packet at a time, and
// parks the other reader's packets in that reader's queue. Queues are
// bounded (packets and bytes): when the other reader has stopped pulling
// (paused, stalled, or a display without ticks) and its queue is full, that
// stream is detached instead of growing the queue: the shared demuxer drops
// its packets from then on, and when that reader comes back and has drained
// its queue it reads its stream on a private demuxer of its own, positioned
// at the first packet it missed. Neither reader ever waits for the other
// one to pull, so nothing can deadlock, and no packet is lost.
//
// Every demuxer reads both streams, whichever it hands on: in a damaged
// file, what FFmpeg makes of one stream can depend on whether it reads the
// other (a Matroska block it cannot parse ends its cluster, unless its track
// is discarded and the block skipped unread). So the shared demuxer reads a
// detached stream's packets and drops them, and a private demuxer drops the
// other stream's.
//
// Threads: read() for one stream is called by one thread at a time (the
// stream's reader); the two streams may be read at the same time. Every
// other member is any thread. The demux lock is held for one packet read
// from the file at a time; the queue lock only for queue and state updates
// (lock order: demux lock, then queue lock).

#include "audio/FFmpegHandles.h"
#include "model/Result.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace tv::media {

enum class DemuxStream { video = 0, audio = 1 };

class MediaDemuxer {
public:
    // Bound of each reader's queue: detaching happens at whichever limit is
    // reached first. The defaults hold a few seconds of normally interleaved
    // video and audio (the readers run within a fraction of a second of each
    // other) and cap a stalled reader's backlog at 32 MiB.
    struct Limits {
        std::size_t maximumPackets = 512;
        std::size_t maximumBytes = std::size_t{32} << 20;
    };

    enum class ReadStatus { packet, endOfStream, failed };

    struct Statistics {
        std::array<std::size_t, 2> peakQueuedPackets{};  // per DemuxStream
        std::array<std::size_t, 2> peakQueuedBytes{};
        std::array<bool, 2> detached{};
    };

    // Opens `path` (a local path) for demuxing: regular files only, through
    // the file protocol only ("protocol_whitelist" "file"), and files the
    // container names from inside (playlists, references) only when they
    // are regular local files too. Reads the stream information. Any thread;
    // blocks on file I/O.
    [[nodiscard]] static model::Result<audio::FormatContextHandle> openFile(const QString& path);

    // A file opened for playing: as openFile(), except that FFmpeg's stream
    // information is not read where the container's header already states
    // everything a player reads before its first frame (see
    // headerStatesPlayback()). Reading it decodes a first frame with a
    // throwaway decoder of its own, only to learn the picture format, which
    // the player's decoder learns from the same frame. `streamInfoRead`
    // says which way the file was opened.
    struct PlaybackFile {
        audio::FormatContextHandle context;
        bool streamInfoRead = true;
    };
    [[nodiscard]] static model::Result<PlaybackFile> openForPlayback(const QString& path);

    // Whether an opened file whose stream information has not been read
    // states all a player reads: a MP4/MOV file (whose header indexes every
    // sample) of video and audio streams only, each with its codec, time
    // base and start; video with its size and frame rate, as H.264 stating
    // its reorder depth ('avc1', one parameter set) or as HAP; audio as PCM
    // with its rate and channels. Anything else (other containers, compressed audio, whose decoder can
    // change the stated rate, attached pictures) reads the stream information.
    [[nodiscard]] static bool headerStatesPlayback(const AVFormatContext& context);

    // The length of an opened file in seconds as its container states it
    // (the whole file, else its longest stream); none when it states none.
    [[nodiscard]] static std::optional<double> statedDuration(const AVFormatContext& context);

    // Files opened by openFile() and openForPlayback() in this process so
    // far, and how many of them had their stream information read (which
    // decodes frames of some formats).
    struct ProcessStatistics {
        std::int64_t filesOpened = 0;
        // Of those, the ones whose stream information was read.
        std::int64_t streamInfoReads = 0;
    };
    [[nodiscard]] static ProcessStatistics processStatistics();

    // Positions `context` so that reading yields the packets of `stream` from
    // its last keyframe at or before `target` (stream units) on. Formats
    // without an index (MPEG-TS) seek by time stamp only and land anywhere
    // in a group of pictures, so the seek steps back until the first
    // keyframe read lies at or before the target. Returns the packets read
    // on the way that belong to the new position (the keyframe and what the
    // other streams need), to be handed to the constructor. A file that
    // cannot seek is left at its beginning. Before the demuxer is made.
    [[nodiscard]] static std::vector<audio::PacketHandle> seekBefore(AVFormatContext& context, int stream,
                                                                     std::int64_t target);

    // `videoStream` and `audioStream` are stream indices of `context`, or -1.
    // Every other stream is discarded. `preread`: packets already read from
    // the current position (see seekBefore), delivered first.
    // `streamInfoRead`: false for a file whose stream information was not
    // read (openForPlayback()).
    MediaDemuxer(QString path, audio::FormatContextHandle context, int videoStream, int audioStream, Limits limits,
                 std::vector<audio::PacketHandle> preread = {}, bool streamInfoRead = true);
    ~MediaDemuxer();
    MediaDemuxer(const MediaDemuxer&) = delete;
    MediaDemuxer& operator=(const MediaDemuxer&) = delete;

    // The next packet of `stream`, moved into `packet` (which the caller
    // unreferences). endOfStream once the stream has no more packets, failed
    // once the demuxer has failed (see failure()).
    [[nodiscard]] ReadStatus read(DemuxStream stream, AVPacket* packet);

    // When the last keyframe shown at or before `target` is shown (stream
    // units), as the file's index names it; none without such an entry
    // (formats without an index). An estimate where the index holds decode
    // times: shifted by the stream's stated reorder delay.
    [[nodiscard]] std::optional<std::int64_t> keyframeAtOrBefore(DemuxStream stream, std::int64_t target);

    // Marks the whole file failed with `description`; both readers see it.
    // The first failure is kept.
    void fail(const QString& description);
    [[nodiscard]] bool hasFailed() const;
    [[nodiscard]] std::optional<QString> failure() const;
    [[nodiscard]] Statistics statistics() const;

private:
    // The first packet a detached stream missed. Found again by its place
    // in the file where the container states one (time stamps can repeat
    // or run backwards in damaged or joined files), else by its time stamp.
    // A packet without an offset of its own (the second and later frames a
    // parser cuts from one container packet) is placed after the last
    // packet of its stream that has one.
    struct PacketMark {
        std::optional<std::int64_t> timestamp;  // dts, or pts when the packet has no dts; stream time base
        std::int64_t position = -1;             // byte offset in the file, -1 when unknown
        int ordinal = 0;                        // packets of the stream since the first one at that offset (laced frames, frames without an offset)
    };
    // A stream's packets since the last one with a new file offset: where
    // the next packet lies, as a mark. The shared demuxer keeps one per
    // stream, and a private demuxer skipping to its mark counts the same way.
    struct PositionRun {
        std::int64_t position = -1;
        int count = 0;
    };
    [[nodiscard]] static PacketMark markAfter(const PositionRun& run, const AVPacket& packet);
    static void advance(PositionRun& run, const AVPacket& packet);
    struct Queue {
        std::deque<audio::PacketHandle> packets;
        std::size_t bytes = 0;
    };

    [[nodiscard]] static std::size_t index(DemuxStream stream) { return static_cast<std::size_t>(stream); }
    // Under queueLock_: pops into `packet` or reports the state that ends
    // reading; nullopt means "demux more".
    [[nodiscard]] std::optional<ReadStatus> takeQueued(std::size_t stream, AVPacket* packet, bool& detached);
    // Under demuxLock_ and queueLock_.
    void park(std::size_t stream, AVPacket* packet);
    // Under queueLock_: counts a packet of `stream` that the shared demuxer
    // handed on, in file order.
    void notePassed(std::size_t stream, const AVPacket& packet);
    // Under demuxLock_ and queueLock_, for a packet just read: notes whether
    // a parser cuts its stream.
    void noteParser(const AVPacket& packet);
    [[nodiscard]] ReadStatus readDetached(std::size_t stream, AVPacket* packet);
    // Opens `path` without reading the stream information.
    [[nodiscard]] static model::Result<audio::FormatContextHandle> openInput(const QString& path);
    [[nodiscard]] static model::Result<void> readStreamInfo(AVFormatContext& context);
    // The private demuxer of a detached stream, positioned near its mark
    // (`seekToMark`) or at the start of the file.
    [[nodiscard]] model::Result<void> openDetached(std::size_t stream, bool seekToMark);

    const QString path_;
    const Limits limits_;
    std::array<int, 2> streamIndex_{-1, -1};

    std::mutex demuxLock_;
    audio::FormatContextHandle context_;  // read under demuxLock_

    mutable std::mutex queueLock_;
    std::array<Queue, 2> queues_;                  // guarded by queueLock_
    std::array<bool, 2> detached_{};               // guarded by queueLock_
    std::array<std::optional<PacketMark>, 2> resumeAt_;  // guarded; first packet a detached stream missed
    std::array<PositionRun, 2> passed_;            // guarded
    std::array<bool, 2> cutByParser_{};            // guarded; a parser was seen on the stream's packets
    bool endOfInput_ = false;                      // guarded
    std::optional<QString> failure_;               // guarded
    Statistics statistics_;                        // guarded

    // AVI: a detached stream's private demuxer reads from the start of the
    // file, never after a seek. Where a chunk does not follow the one before
    // it (after a stray list header), FFmpeg takes it with a tag other than
    // its stream's usual one only while it has seen few chunks with that
    // tag, and a seek keeps what it has seen (at least the chunks the stream
    // information was read from): chunks taken by a demuxer reading from the
    // start can be skipped after a seek, and every later stamp moves.
    const bool readDetachedFromStart_;

    // A detached stream's own demuxer: used only by that stream's reader.
    std::array<audio::FormatContextHandle, 2> privateContexts_;
    std::array<bool, 2> skippingToMark_{};
    // Added to the time stamps a private demuxer gives, so that they go on
    // from the shared demuxer's: a private demuxer that stamps the missed
    // packet otherwise after its seek reads again from the start, and one
    // that still does (the shared demuxer began at a seek too) is shifted.
    std::array<std::int64_t, 2> timestampShift_{};
};

}  // namespace tv::media
