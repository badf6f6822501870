// libFuzzer target: arbitrary bytes as a media file read by MediaDemuxer's
// two readers. The file is demuxed twice: once with the readers taking turns
// under the default queue bounds, and once with a bound of a few packets,
// the readers taking a few turns and then one reader draining its stream
// before the other goes on, so that the other stream detaches and is read
// again from the file on a private demuxer. The first byte picks the
// extension, the second the bound, the third the turns taken before; the
// rest is the file. The demuxer promises that no packet is lost: where both
// runs reach the end, each stream's packets must be the same in both.

#include "media/MediaDemuxer.h"
#include "support/FuzzSupport.h"
#include "support/QuietFFmpeg.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <functional>
#include <optional>
#include <vector>

namespace {

using tv::media::DemuxStream;
using tv::media::MediaDemuxer;
using tv::audio::PacketHandle;

constexpr std::array<const char*, 8> kExtensions = {"mp4", "mov", "mkv", "avi", "wav", "ts", "mxf", "webm"};
// Packets read per stream and run at most.
constexpr int kMaximumPackets = 512;

struct PacketPrint {
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    int size = 0;
    std::size_t hash = 0;
    friend bool operator==(const PacketPrint&, const PacketPrint&) = default;
};

struct Run {
    std::array<std::vector<PacketPrint>, 2> packets;
    std::array<bool, 2> reachedEnd{};
    bool failed = false;
};

[[noreturn]] void finding(const char* what)
{
    std::fprintf(stderr, "media demuxer: %s\n", what);
    std::abort();
}

void printPackets(const char* run, const std::vector<PacketPrint>& packets)
{
    std::fprintf(stderr, "%s: %zu packets\n", run, packets.size());
    for (const PacketPrint& p : packets)
        std::fprintf(stderr, "  pts %lld dts %lld size %d\n", static_cast<long long>(p.pts), static_cast<long long>(p.dts),
                     p.size);
}

int firstStream(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVStream& stream = *context.streams[i];
        if (stream.codecpar->codec_type == type && (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads one packet of `stream` into `run`; false once the stream is over.
bool readOne(MediaDemuxer& demuxer, DemuxStream stream, AVPacket* packet, Run& run)
{
    const auto index = static_cast<std::size_t>(stream);
    if (static_cast<int>(run.packets[index].size()) >= kMaximumPackets)
        return false;
    switch (demuxer.read(stream, packet)) {
    case MediaDemuxer::ReadStatus::packet:
        break;
    case MediaDemuxer::ReadStatus::endOfStream:
        run.reachedEnd[index] = true;
        return false;
    case MediaDemuxer::ReadStatus::failed:
        if (!demuxer.failure() || demuxer.failure()->isEmpty())
            finding("a failure without a description");
        run.failed = true;
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(packet->data), packet->data ? packet->size : 0);
    run.packets[index].push_back({packet->pts, packet->dts, packet->size, std::hash<std::string_view>{}(bytes)});
    av_packet_unref(packet);
    return true;
}

// Takes `turns` packets of each stream in turns, then (when `oneStreamFirst`)
// the video to its end and then the audio, or else goes on taking turns.
std::optional<Run> demux(const QString& path, MediaDemuxer::Limits limits, int turns, bool oneStreamFirst)
{
    auto opened = MediaDemuxer::openFile(path);
    if (!opened)
        return std::nullopt;
    const int video = firstStream(**opened, AVMEDIA_TYPE_VIDEO);
    const int audio = firstStream(**opened, AVMEDIA_TYPE_AUDIO);
    MediaDemuxer demuxer(path, std::move(*opened), video, audio, limits);
    PacketHandle packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    Run run;
    bool videoLeft = true;
    bool audioLeft = true;
    for (int n = 0; (videoLeft || audioLeft) && (!oneStreamFirst || n < turns); ++n) {
        if (videoLeft)
            videoLeft = readOne(demuxer, DemuxStream::video, packet.get(), run);
        if (audioLeft)
            audioLeft = readOne(demuxer, DemuxStream::audio, packet.get(), run);
    }
    while (videoLeft && readOne(demuxer, DemuxStream::video, packet.get(), run)) {
    }
    while (audioLeft && readOne(demuxer, DemuxStream::audio, packet.get(), run)) {
    }
    const auto statistics = demuxer.statistics();
    for (std::size_t s = 0; s < 2; ++s) {
        if (statistics.peakQueuedPackets[s] > limits.maximumPackets)
            finding("a queue grew past its packet bound");
    }
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tv::fuzz::initialiseApplication();
    tv::fuzz::quietFFmpeg();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tv::fuzz::InputReader input(data, size);
    const char* extension = kExtensions[input.byte() % kExtensions.size()];
    MediaDemuxer::Limits small;
    small.maximumPackets = 1 + input.byte() % 8;
    const int turns = input.byte();
    const QString path = tv::fuzz::writeScratchFile(input.rest(), QStringLiteral("media.") + QLatin1String(extension));

    const auto together = demux(path, MediaDemuxer::Limits{}, 0, false);
    const auto detached = demux(path, small, turns, true);
    tv::fuzz::drainMainThread();
    if (!together || !detached || together->failed || detached->failed)
        return 0;
    for (std::size_t s = 0; s < 2; ++s) {
        if (together->reachedEnd[s] && detached->reachedEnd[s] && together->packets[s] != detached->packets[s]) {
            printPackets("taking turns", together->packets[s]);
            printPackets("detached", detached->packets[s]);
            finding(s == 0 ? "the video packets differ once the reader detached"
                           : "the audio packets differ once the reader detached");
        }
    }
    return 0;
}
