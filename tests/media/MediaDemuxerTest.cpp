// MediaDemuxer's two readers on a file whose time stamps repeat (a cluster
// written twice, as joined recordings have): a reader that stops pulling
// detaches its stream, which is then read again from the file on a private
// demuxer. It must resume at exactly the packet it missed, not at another
// packet with the same time.

#include "media/MediaDemuxer.h"

#include "support/TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace tv::media {
namespace {

using PacketPrint = std::tuple<std::int64_t, std::int64_t, int, std::int64_t>;  // pts, dts, size, position

struct DemuxRun {
    std::array<std::vector<PacketPrint>, 2> packets;  // by DemuxStream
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

// Reads `turns` packets of each stream in turns, then the video to its end,
// then the audio to its end.
DemuxRun readThrough(const QString& path, MediaDemuxer::Limits limits, int turns)
{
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
        run.packets[static_cast<std::size_t>(stream)].emplace_back(packet->pts, packet->dts, packet->size, packet->pos);
        av_packet_unref(packet);
        return true;
    };
    for (int n = 0; n < turns; ++n) {
        const bool videoRead = take(DemuxStream::video);
        const bool audioRead = take(DemuxStream::audio);
        if (!videoRead && !audioRead)
            break;
    }
    while (take(DemuxStream::video)) {
    }
    while (take(DemuxStream::audio)) {
    }
    av_packet_free(&packet);
    run.detached = demuxer.statistics().detached[static_cast<std::size_t>(DemuxStream::audio)];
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
    }
}

}  // namespace
}  // namespace tv::media
