// MediaDemuxer's two readers on files whose time stamps repeat (written
// twice over, as joined recordings are): a reader that stops pulling
// detaches its stream, which is then read again from the file on a private
// demuxer. It must resume at exactly the packet it missed, not at another
// packet with the same time, and hand back every packet as the file holds it.

#include "media/MediaDemuxer.h"

#include "support/TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tv::media {
namespace {

using PacketPrint = std::tuple<std::int64_t, std::int64_t, int, std::size_t>;  // pts, dts, size, hash of the data

struct DemuxRun {
    std::array<std::vector<PacketPrint>, 2> packets;     // by DemuxStream
    std::array<std::vector<std::int64_t>, 2> positions;  // of those packets in the file
    bool failed = false;
    bool detached = false;
};

QString fixtureMediaDemuxerPath(const char* name) { return tv::test::fixtureFolder() + QStringLiteral("/decoder/") + QString::fromLatin1(name); }

int firstStream(const AVFormatContext& context, AVMediaType type)
{
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        if (context.streams[i]->codecpar->codec_type == type)
            return static_cast<int>(i);
    }
    return -1;
}

// Reads `turns` packets of each stream in turns, then the `first` stream to
// its end, then the other one; `detached` tells whether the other one did.
DemuxRun readThrough(const QString& path, MediaDemuxer::Limits limits, int turns,
                     DemuxStream first = DemuxStream::video)
{
    const DemuxStream second = first == DemuxStream::video ? DemuxStream::audio : DemuxStream::video;
    DemuxRun run;
    auto opened = MediaDemuxer::openFile(path);
    EXPECT_TRUE(opened) << opened.error().toStdString();
    if (!opened)
        return run;
    const int video = firstStream(**opened, AVMEDIA_TYPE_VIDEO);
    const int audio = firstStream(**opened, AVMEDIA_TYPE_AUDIO);
    MediaDemuxer demuxer(path, std::move(*opened), video, audio, limits);
    AVPacket* packet = av_packet_alloc();
    const auto take = [&](DemuxStream stream) {
        const MediaDemuxer::ReadStatus status = demuxer.read(stream, packet);
        if (status == MediaDemuxer::ReadStatus::failed)
            run.failed = true;
        if (status != MediaDemuxer::ReadStatus::packet)
            return false;
        const std::string_view data(reinterpret_cast<const char*>(packet->data), packet->data != nullptr ? packet->size : 0);
        run.packets[static_cast<std::size_t>(stream)].emplace_back(packet->pts, packet->dts, packet->size,
                                                                   std::hash<std::string_view>{}(data));
        run.positions[static_cast<std::size_t>(stream)].push_back(packet->pos);
        av_packet_unref(packet);
        return true;
    };
    for (int n = 0; n < turns; ++n) {
        const bool videoRead = take(DemuxStream::video);
        const bool audioRead = take(DemuxStream::audio);
        if (!videoRead && !audioRead)
            break;
    }
    while (take(first)) {
    }
    while (take(second)) {
    }
    av_packet_free(&packet);
    run.detached = demuxer.statistics().detached[static_cast<std::size_t>(second)];
    return run;
}

TEST(MediaDemuxer, DetachedStreamResumesAtThePacketItMissedWhenTimesRepeat)
{
    // Regression: the private demuxer found the missed audio packet by its
    // time stamp and resumed in the other copy of the cluster, losing or
    // repeating a copy's worth of packets.
    const QString path = fixtureMediaDemuxerPath("h264_opus_repeated.mkv");
    const DemuxRun reference = readThrough(path, MediaDemuxer::Limits{}, 1'000'000);
    ASSERT_FALSE(reference.failed);
    ASSERT_FALSE(reference.detached);
    ASSERT_GE(reference.packets[1].size(), 6U);
    // The audio detaches after the turns, while the video is read to its end.
    for (const int turns : {0, 1, 2}) {
        MediaDemuxer::Limits small;
        small.maximumPackets = 2;
        const DemuxRun run = readThrough(path, small, turns);
        EXPECT_FALSE(run.failed) << "after " << turns << " turns";
        EXPECT_TRUE(run.detached) << "after " << turns << " turns";
        EXPECT_EQ(run.packets[0], reference.packets[0]) << "video after " << turns << " turns";
        EXPECT_EQ(run.packets[1], reference.packets[1]) << "audio after " << turns << " turns";
        EXPECT_EQ(run.positions, reference.positions) << "after " << turns << " turns";
    }
}

// Reads `path` with queues of `bound` packets, `turns` turns taken and then
// `first` read to its end, and expects the packets of `reference`. Whether
// the other stream detached.
bool expectBoundedReadAsReference(const QString& path, const DemuxRun& reference, std::size_t bound, int turns,
                                  DemuxStream first)
{
    MediaDemuxer::Limits small;
    small.maximumPackets = bound;
    const DemuxRun run = readThrough(path, small, turns, first);
    const std::string where = (first == DemuxStream::video ? "audio" : "video") + std::string(" detached after ") +
                              std::to_string(turns) + " turns, bound " + std::to_string(bound);
    EXPECT_FALSE(run.failed) << where;
    EXPECT_EQ(run.packets[0], reference.packets[0]) << where;
    EXPECT_EQ(run.packets[1], reference.packets[1]) << where;
    return run.detached;
}

TEST(MediaDemuxer, DetachedStreamResumesAtEveryPacketOfAProgramStream)
{
    // Regression: the audio frames a parser cuts from one PES after its
    // first have no file offset, and a stream detaching at one was found by
    // its time stamp alone, in the file's other copy; a stream detaching at
    // its last packet, which comes after FFmpeg has closed the parser, was
    // taken for one no parser cuts and read again after a seek.
    const QString path = fixtureMediaDemuxerPath("mpeg2_mp2_repeated.mpg");
    const DemuxRun reference = readThrough(path, MediaDemuxer::Limits{}, 1'000'000);
    ASSERT_FALSE(reference.failed);
    ASSERT_FALSE(reference.detached);
    ASSERT_GE(reference.packets[0].size(), 10U);
    ASSERT_GE(reference.packets[1].size(), 20U);
    // Every packet of the stream drained second is, for some bound, the
    // first one it misses.
    for (const DemuxStream first : {DemuxStream::video, DemuxStream::audio}) {
        const std::size_t otherPackets = reference.packets[first == DemuxStream::video ? 1 : 0].size();
        for (const int turns : {0, 3}) {
            for (std::size_t bound = 1; bound < otherPackets; ++bound)
                (void)expectBoundedReadAsReference(path, reference, bound, turns, first);
        }
    }
}

// Every bound from 1 to 8 packets, after each number of turns, with each
// stream of `firsts` read to its end first: the other stream detaches
// (where it has more packets than the bound) and both must give the packets
// of a run whose queues never fill.
void expectDetachedReadsAsTogether(const QString& path, std::initializer_list<int> turnsList,
                                   std::initializer_list<DemuxStream> firsts)
{
    const DemuxRun reference = readThrough(path, MediaDemuxer::Limits{}, 1'000'000);
    ASSERT_FALSE(reference.failed);
    ASSERT_FALSE(reference.detached);
    ASSERT_FALSE(reference.packets[0].empty());
    ASSERT_FALSE(reference.packets[1].empty());
    for (const DemuxStream first : firsts) {
        int detachedRuns = 0;
        for (const int turns : turnsList) {
            for (std::size_t bound = 1; bound <= 8; ++bound)
                detachedRuns += expectBoundedReadAsReference(path, reference, bound, turns, first) ? 1 : 0;
        }
        // A stream with fewer packets than a bound never detaches at it.
        EXPECT_GT(detachedRuns, 0) << (first == DemuxStream::video ? "audio" : "video") << " never detached";
    }
}

TEST(MediaDemuxer, DetachedStreamReadsTheOtherStreamsDamagedBlockAsTheSharedDemuxerDid)
{
    // Regression: a demuxer that discarded the other stream skipped its
    // damaged block unread, where one reading both drops the rest of the
    // cluster, and handed on the audio blocks after it: the private demuxer
    // of a detached audio stream, and the shared demuxer once the video had
    // detached.
    expectDetachedReadsAsTogether(fixtureMediaDemuxerPath("mpeg4_pcm_damaged_block.mkv"), {0, 3},
                                  {DemuxStream::video, DemuxStream::audio});
}

TEST(MediaDemuxer, DetachedAviStreamTakesTheChunksTheSharedDemuxerTook)
{
    // Regression: after its seek the private demuxer skipped the PCM chunks
    // tagged as video that the shared demuxer had taken, as FFmpeg does once
    // it has seen enough chunks of a stream with another tag: a packet was
    // missing and every later stamp was early by its length.
    expectDetachedReadsAsTogether(fixtureMediaDemuxerPath("mpeg4_pcm_mixed_chunk_tags.avi"), {0, 3, 12},
                                  {DemuxStream::video, DemuxStream::audio});
}

}  // namespace
}  // namespace tv::media
