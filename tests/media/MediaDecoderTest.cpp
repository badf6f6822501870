// MediaDecoder on the decoder fixtures (grey frames numbered by their luma,
// a 440 Hz sine) and the audio and HAP fixtures: frame order and times from
// a start, time stamps of files that do not start at 0, HAP routing, audio
// layout, the two readers sharing one file, and the failures with their
// exact texts.

#include "media/MediaDecoder.h"

#include "GreyFrameFixtures.h"
#include "HapTestMedia.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "media/HAPDecoder.h"
#include "support/TestSupport.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFile>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tv::media {
namespace {

namespace AppLogger = diagnostics::AppLogger;
using diagnostics::ErrorManager;
using diagnostics::KnownErrorCategory;
using test::frameNumber;

// Builds an absolute path under the shared fixture folder. The name may include a subfolder, as in
// "decoder/h264_aac.mp4".
QString fixtureMediaDecoderPath(const QString& name)
{
    return tv::test::fixtureFolder() + QStringLiteral("/") + name;
}

// The same path as a local-file URL, the form that MediaDecoder::open takes.
QUrl fixture(const QString& name)
{
    return QUrl::fromLocalFile(fixtureMediaDecoderPath(name));
}

// Captures the program's developer log lines for the life of the object.
class MediaDecoderLogCapture {
public:
    // The sink appends each record under the mutex, since records may arrive on other threads than
    // the one that reads them back.
    MediaDecoderLogCapture()
    {
        AppLogger::setSink([this](const AppLogger::Record& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        });
    }
    // Removes the sink on destruction, because the installed lambda captures this and must not
    // outlive the object.
    ~MediaDecoderLogCapture() { AppLogger::setSink(nullptr); }

    // Keeps only critical-level records of one category, Playback by default, in arrival order.
    // Other levels and categories are ignored, so a clean run gives an empty list.
    [[nodiscard]] QStringList errorLines(const QString& category = QStringLiteral("Playback")) const
    {
        std::lock_guard lock(mutex_);
        QStringList lines;
        for (const auto& record : records_) {
            if (record.level == QtCriticalMsg && record.category == category)
                lines << record.message;
        }
        return lines;
    }

private:
    mutable std::mutex mutex_;
    std::vector<AppLogger::Record> records_;
};

// The media-decode reports that reach the shared error manager from now on.
class ReportWatch {
public:
    // Pumps events first so that reports queued by earlier tests land before the baseline is
    // taken. Only entries added after that count as new.
    ReportWatch()
    {
        test::pumpEvents(std::chrono::milliseconds(20));  // reports still queued from earlier
        before_ = ErrorManager::shared().errorHistory().size();
    }

    // Waits until `count` new reports arrived, then a little more so that
    // extra ones would show.
    [[nodiscard]] QStringList messages(qsizetype count) const
    {
        (void)test::waitUntil([&] { return newEntries() >= count; }, std::chrono::seconds(5));
        test::pumpEvents(std::chrono::milliseconds(20));
        QStringList messages;
        const auto& history = ErrorManager::shared().errorHistory();
        // History is newest first, so the loop walks the first newEntries() items and prepends
        // each one, which gives oldest-first order. Entries of other categories still count toward
        // newEntries but are left out of the result.
        for (qsizetype i = 0; i < newEntries(); ++i) {  // newest first
            const auto& entry = history[i];
            if (entry.category == KnownErrorCategory::mediaDecodeFailed)
                messages.prepend(entry.title + QStringLiteral(": ") + entry.message);
        }
        return messages;
    }

private:
    // The count rests on the history only growing while the watch lives. New entries sit at the
    // front, from index 0.
    [[nodiscard]] qsizetype newEntries() const { return ErrorManager::shared().errorHistory().size() - before_; }
    qsizetype before_ = 0;
};

// Frame numbers taken from the grey luma, and presentation times in seconds, both in delivery
// order.
struct VideoRun {
    std::vector<int> numbers;
    std::vector<double> times;
};

// Drains nextVideoFrame until it returns empty, which happens at the end of the stream and also
// after a failure.
VideoRun readVideo(MediaDecoder& decoder)
{
    VideoRun run;
    while (auto sample = decoder.nextVideoFrame()) {
        run.numbers.push_back(frameNumber(*sample));
        run.times.push_back(sample->presentationTime.seconds());
    }
    return run;
}

// Summary of a drained audio stream. A sum that is equal between two runs is taken as evidence
// that the same samples were delivered.
struct AudioRun {
    qint64 frames = 0;
    int buffers = 0;
    float leftPeak = 0.0F;
    float rightPeak = 0.0F;
    double sum = 0.0;  // of every sample: equal runs give equal sums
    // Stays true only while every buffer carries the decoder's announced format, two channels, and
    // frameLength samples in each.
    bool formatsMatch = true;
};

AudioRun readAudio(MediaDecoder& decoder)
{
    AudioRun run;
    while (auto buffer = decoder.nextAudioBuffer()) {
        ++run.buffers;
        run.frames += buffer->frameLength;
        // The && chain makes formatsMatch false for good once one buffer differs. A missing
        // audioFormat is caught before it is dereferenced.
        run.formatsMatch = run.formatsMatch && decoder.audioFormat() && buffer->format == *decoder.audioFormat()
                           && buffer->channels.size() == 2
                           && static_cast<qint64>(buffer->channels[0].size()) == buffer->frameLength
                           && static_cast<qint64>(buffer->channels[1].size()) == buffer->frameLength;
        // The peaks are absolute values per channel, while the sum adds both channels.
        for (const float v : buffer->channels[0]) {
            run.leftPeak = std::max(run.leftPeak, std::abs(v));
            run.sum += v;
        }
        for (const float v : buffer->channels[1]) {
            run.rightPeak = std::max(run.rightPeak, std::abs(v));
            run.sum += v;
        }
    }
    return run;
}

// Inclusive bounds: range(25, 49) gives the 25 numbers 25 to 49. A first above last gives an empty
// vector.
std::vector<int> range(int first, int last)
{
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

// ---- video from a start time ----

struct MediaDecoderStartCase {
    const char* file;
    double start;
    // firstFrame and lastFrame are both expected, so the last frame alone means firstFrame ==
    // lastFrame.
    int firstFrame;
    int lastFrame;
    double firstTime;     // seconds
    qint64 audioFrames;   // 0: no audio check
    friend void PrintTo(const MediaDecoderStartCase& c, std::ostream* os) { *os << c.file << " from " << c.start; }
};

class MediaDecoderStart : public ::testing::TestWithParam<MediaDecoderStartCase> {};

// Opens at c.start and drains the video first, then the audio. It checks the frame numbers, the
// first time within 2 ms and 40 ms steps, the optional audio count, no failure and no Playback
// error line.
TEST_P(MediaDecoderStart, ReadsFramesInOrderFromTheFrameShowingAtTheStart)
{
    const MediaDecoderStartCase& c = GetParam();
    MediaDecoderLogCapture log;
    auto decoder = MediaDecoder::open(fixture(QString::fromLatin1(c.file)), c.start);
    ASSERT_TRUE(decoder);
    const VideoRun video = readVideo(*decoder);
    EXPECT_EQ(video.numbers, range(c.firstFrame, c.lastFrame));
    // Only when some frames are expected is the first time checked. The empty guard keeps front()
    // off an empty vector.
    if (c.firstFrame <= c.lastFrame) {
        ASSERT_FALSE(video.times.empty());
        EXPECT_NEAR(video.times.front(), c.firstTime, 0.002);
    }
    for (std::size_t i = 1; i < video.times.size(); ++i)
        EXPECT_NEAR(video.times[i] - video.times[i - 1], 0.04, 0.002) << "frame " << i;
    if (c.audioFrames > 0) {
        const AudioRun audio = readAudio(*decoder);
        EXPECT_TRUE(audio.formatsMatch);
        // 1100 frames is about 23 ms at 48 kHz of slack at the cut. From 1.0 s in the 2 s file,
        // 48000 frames remain.
        EXPECT_NEAR(static_cast<double>(audio.frames), static_cast<double>(c.audioFrames), 1100.0);
    }
    // After the end, another read must still return nothing rather than restart or fail.
    EXPECT_FALSE(decoder->nextVideoFrame());
    EXPECT_FALSE(decoder->isFailed());
    EXPECT_TRUE(log.errorLines().isEmpty()) << log.errorLines().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, MediaDecoderStart,
    ::testing::Values(
        MediaDecoderStartCase{"decoder/h264_aac.mp4", 0.0, 0, 49, 0.0, 96000},
        MediaDecoderStartCase{"decoder/h264_aac.mp4", -3.0, 0, 49, 0.0, 96000},
        MediaDecoderStartCase{"decoder/h264_aac.mp4", std::numeric_limits<double>::quiet_NaN(), 0, 49, 0.0, 96000},
        // On a keyframe, and between keyframes (decoded from the one before).
        MediaDecoderStartCase{"decoder/h264_aac.mp4", 1.0, 25, 49, 1.0, 48000},
        MediaDecoderStartCase{"decoder/h264_aac.mp4", 1.3, 32, 49, 1.28, 33600},
        // Starts at 11.38 s (audio) and 11.4 s (video): times count from the
        // earlier stream.
        MediaDecoderStartCase{"decoder/h264_aac_offset.ts", 0.0, 0, 49, 0.0213, 97024},
        MediaDecoderStartCase{"decoder/h264_aac_offset.ts", 1.0, 24, 49, 0.9813, 49024},
        // The edit list starts the movie at frame 13.
        MediaDecoderStartCase{"decoder/h264_aac_trimmed.mp4", 0.0, 13, 49, 0.0, 72000},
        MediaDecoderStartCase{"decoder/h264_aac_trimmed.mp4", 0.5, 25, 49, 0.48, 48000},
        MediaDecoderStartCase{"decoder/hap_q_pcm.mov", 0.0, 0, 24, 0.0, 48000},
        MediaDecoderStartCase{"decoder/hap_q_pcm.mov", 0.5, 12, 24, 0.48, 24000},
        // Past the end: the last frame, still on screen there, and no failure.
        MediaDecoderStartCase{"decoder/hap_q_pcm.mov", 30.0, 24, 24, 0.96, 0},
        MediaDecoderStartCase{"decoder/h264_aac_offset.ts", 30.0, 49, 49, 1.9813, 0}));

// Checks what the decoder reports about the file, then the first sample. Times are in the stream's
// 1/12800 time base, where 512 ticks are 0.04 s, one frame.
TEST(MediaDecoder, DescribesAnH264FileWithAudio)
{
    auto decoder = MediaDecoder::open(fixture(QStringLiteral("decoder/h264_aac.mp4")), 0.0);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->hasVideoOutput());
    EXPECT_TRUE(decoder->hasAudioOutput());
    EXPECT_FALSE(decoder->isHAP());
    EXPECT_EQ(decoder->videoWidth(), 64);
    EXPECT_EQ(decoder->videoHeight(), 48);
    ASSERT_TRUE(decoder->audioFormat());
    EXPECT_EQ(*decoder->audioFormat(), (model::AudioFormat{2, 48000.0, 0}));
    EXPECT_EQ(decoder->url(), fixture(QStringLiteral("decoder/h264_aac.mp4")));

    auto sample = decoder->nextVideoFrame();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->buffer->width(), 64);
    EXPECT_EQ(sample->buffer->height(), 48);
    EXPECT_EQ(sample->buffer->format(), PixelFormat::bgra8);
    // The first sample after opening is flagged to be shown at once.
    EXPECT_TRUE(sample->displayImmediately);
    EXPECT_EQ(sample->presentationTime, (SampleTime{0, 12800}));
    EXPECT_EQ(sample->duration, (SampleTime{512, 12800}));

    const AudioRun audio = readAudio(*decoder);
    // lavfi's sine is at 1/8, spread from mono to stereo at -3 dB.
    EXPECT_NEAR(audio.leftPeak, 0.088F, 0.01F);
    EXPECT_NEAR(audio.rightPeak, 0.088F, 0.01F);
}

// Reads the pixel at x 32, y 32. Byte 0 is blue and byte 2 is red in BGRA, so both files must give
// 32, 64 and 192 within 4 levels, with full alpha. The matrix is the file's tag for BT.709 and
// BT.601 for the untagged file.
TEST(MediaDecoder, ConvertsColourWithTheFilesMatrix)
{
    // R 192, G 64, B 32, once tagged BT.709 and once untagged BT.601.
    for (const char* file : {"decoder/colour_bt709.mp4", "decoder/colour_untagged.mp4"}) {
        auto decoder = MediaDecoder::open(fixture(QString::fromLatin1(file)), 0.0);
        ASSERT_TRUE(decoder) << file;
        auto sample = decoder->nextVideoFrame();
        ASSERT_TRUE(sample) << file;
        const std::uint8_t* pixel = sample->buffer->row(32) + 4 * 32;
        EXPECT_NEAR(pixel[0], 32, 4) << file;
        EXPECT_NEAR(pixel[1], 64, 4) << file;
        EXPECT_NEAR(pixel[2], 192, 4) << file;
        EXPECT_EQ(pixel[3], 255) << file;
    }
}

// ---- audio ----

struct AudioCase {
    const char* file;
    double rate;
    qint64 frames;
    float leftPeak;
    float rightPeak;
    friend void PrintTo(const AudioCase& c, std::ostream* os) { *os << c.file; }
};

class MediaDecoderAudio : public ::testing::TestWithParam<AudioCase> {};

// Every file, whatever its channel count, must come out as two channels at its own rate, so the
// 6000 Hz file stays at 6000 Hz. The frame count may differ by 2 % (c.frames / 50).
TEST_P(MediaDecoderAudio, GivesTwoChannelsAtTheFilesRate)
{
    const AudioCase& c = GetParam();
    auto decoder = MediaDecoder::open(fixture(QString::fromLatin1(c.file)), 0.0);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->audioFormat());
    EXPECT_EQ(*decoder->audioFormat(), (model::AudioFormat{2, c.rate, 0}));
    const AudioRun audio = readAudio(*decoder);
    EXPECT_TRUE(audio.formatsMatch);
    EXPECT_NEAR(static_cast<double>(audio.frames), static_cast<double>(c.frames), c.frames / 50.0);
    EXPECT_NEAR(audio.leftPeak, c.leftPeak, 0.02F);
    EXPECT_NEAR(audio.rightPeak, c.rightPeak, 0.02F);
    EXPECT_FALSE(decoder->isFailed());
}

// For the 5.1 file, left is 0.1 + (0.3 + 0.5) x 0.707 ≈ 0.666 and right is 0.2 + (0.3 + 0.6) x
// 0.707 ≈ 0.836. The LFE at 0.4 adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Files, MediaDecoderAudio,
    ::testing::Values(AudioCase{"audio_stereo_levels.wav", 48000.0, 48000, 0.5F, 0.25F},
                      AudioCase{"audio_stereo_levels.flac", 48000.0, 48000, 0.5F, 0.25F},
                      // Mono on both sides at its own level.
                      AudioCase{"audio_mono_half.wav", 48000.0, 48000, 0.5F, 0.5F},
                      // 5.1 (0.1 ... 0.6 in FL FR FC LFE BL BR) mixed down: front
                      // + (centre + back) x 0.707, no LFE.
                      AudioCase{"audio_six_channels.wav", 48000.0, 48000, 0.666F, 0.836F},
                      AudioCase{"audio_low_rate.wav", 6000.0, 6000, 0.5F, 0.5F}));

// An attached picture must not count as video. The decoder reports no video output, a 0 x 0 size
// and no frame, and still plays the one second of audio.
TEST(MediaDecoder, AudioFileWithCoverArtPlaysToItsEndWithoutVideo)
{
    for (const char* file : {"audio_cover_art.mp3", "audio_cover_art.m4a"}) {
        auto decoder = MediaDecoder::open(fixture(QString::fromLatin1(file)), 0.0);
        ASSERT_TRUE(decoder) << file;
        EXPECT_FALSE(decoder->hasVideoOutput()) << file;
        EXPECT_EQ(decoder->videoWidth(), 0) << file;
        EXPECT_EQ(decoder->videoHeight(), 0) << file;
        EXPECT_FALSE(decoder->nextVideoFrame()) << file;
        const AudioRun audio = readAudio(*decoder);
        EXPECT_NEAR(static_cast<double>(audio.frames), 48000.0, 1200.0) << file;
        EXPECT_NEAR(audio.leftPeak, 0.5F, 0.12F) << file;  // MP3 and AAC overshoot a little
        EXPECT_NEAR(audio.rightPeak, 0.25F, 0.06F) << file;
        EXPECT_FALSE(decoder->isFailed()) << file;
    }
}

// The fixture has 12 frames and no audio. The audio side is empty from the start and does not mark
// the decoder failed.
TEST(MediaDecoder, VideoOnlyFileHasNoAudio)
{
    auto decoder = MediaDecoder::open(fixture(QStringLiteral("video_only.mkv")), 0.0);
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->hasAudioOutput());
    EXPECT_FALSE(decoder->audioFormat());
    EXPECT_FALSE(decoder->nextAudioBuffer());
    EXPECT_FALSE(decoder->isFailed());
    int frames = 0;
    while (decoder->nextVideoFrame())
        ++frames;
    EXPECT_EQ(frames, 12);
}

// ---- HAP ----

void expectSamePixels(const PixelBuffer& ours, const PixelBuffer& reference, const std::string& what)
{
    ASSERT_EQ(ours.width(), reference.width()) << what;
    ASSERT_EQ(ours.height(), reference.height()) << what;
    // Compares 4 bytes per pixel row by row, up to the width only, so any padding after a row is
    // not compared.
    for (int y = 0; y < ours.height(); ++y)
        ASSERT_TRUE(std::equal(ours.row(y), ours.row(y) + 4 * ours.width(), reference.row(y))) << what << " row " << y;
}

// For each HAP flavour, the movie's raw frames are decoded by a separate HAPDecoder. The media
// decoder's output must match that byte for byte, at 0.04 s steps, with nothing after the last
// frame.
TEST(MediaDecoder, HAPFramesGoThroughTheHAPDecoder)
{
    const struct {
        const char* file;
        HAPCodecType codec;
    } cases[] = {{"hap_snappy_1_64x48.mov", HAPCodecType::hap1},
                 {"hap_alpha_snappy_1_64x48.mov", HAPCodecType::hapAlpha},
                 {"hap_q_snappy_4_40x24.mov", HAPCodecType::hapQ}};
    for (const auto& c : cases) {
        const std::string path = test::hap::fixturePath(c.file);
        const auto movie = test::hap::readMovie(path);
        ASSERT_TRUE(movie) << c.file;
        // Both sides on the CPU route: the shared decoder may take the GPU
        // route, whose interpolated block colours can differ by a level.
        MediaDecoder::Options options;
        options.hapDecoder = std::make_shared<HAPDecoder>();
        auto decoder = MediaDecoder::open(QUrl::fromLocalFile(QString::fromStdString(path)), 0.0, options);
        ASSERT_TRUE(decoder) << c.file;
        EXPECT_TRUE(decoder->isHAP());
        EXPECT_EQ(decoder->hapCodec(), c.codec);
        EXPECT_EQ(decoder->videoWidth(), movie->width);
        EXPECT_EQ(decoder->videoHeight(), movie->height);
        HAPDecoder reference;
        for (std::size_t i = 0; i < movie->frames.size(); ++i) {
            auto sample = decoder->nextVideoFrame();
            ASSERT_TRUE(sample) << c.file << " frame " << i;
            EXPECT_TRUE(sample->displayImmediately);
            EXPECT_NEAR(sample->presentationTime.seconds(), 0.04 * static_cast<double>(i), 1e-9);
            // Each reference frame is decoded from the packet bytes that readMovie extracted, with
            // the codec and size the test expects.
            auto expected = reference.decodeFrameData(movie->frames[i].data(), movie->frames[i].size(), c.codec,
                                                      movie->width, movie->height);
            ASSERT_TRUE(expected.ok());
            expectSamePixels(*sample->buffer, **expected, std::string(c.file) + " frame " + std::to_string(i));
        }
        EXPECT_FALSE(decoder->nextVideoFrame());
        EXPECT_FALSE(decoder->isFailed());
    }
}

// Gives an empty array when the file cannot be opened. Callers assert on its size or contents.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The reader thread drops the last reference after reading one frame. Right after join the HAP
// decoder must still be alive, which shows the release did not happen on the reader thread.
// waitUntil then waits for it to be freed later.
TEST(MediaDecoder, LastReleaseOnAnotherThreadFreesTheDecoderOnTheMainThread)
{
    // The HAP decoder handed in lives exactly as long as the media decoder.
    auto hapDecoder = std::make_shared<HAPDecoder>();
    const std::weak_ptr<HAPDecoder> watch = hapDecoder;
    MediaDecoder::Options options;
    options.hapDecoder = std::move(hapDecoder);
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(QString::fromStdString(test::hap::fixturePath("hap_snappy_1_64x48.mov"))),
                                      0.0, options);
    ASSERT_TRUE(decoder);
    // Drops the test's own copy, so the media decoder holds the only reference to the HAP decoder.
    options.hapDecoder.reset();
    // The lambda owns the only decoder pointer, so its reset() is the last release and happens on
    // the reader thread.
    std::thread reader([decoder = std::move(decoder)]() mutable {
        (void)decoder->nextVideoFrame();
        decoder.reset();
    });
    reader.join();
    EXPECT_FALSE(watch.expired());
    EXPECT_TRUE(test::waitUntil([&] { return watch.expired(); }));
}

TEST(MediaDecoder, LowerCaseHAPCodeIsStillHAP)
{
    test::TempFolder folder;
    QByteArray bytes = readAll(QString::fromStdString(test::hap::fixturePath("hap_alpha_snappy_1_64x48.mov")));
    // Exactly one occurrence is required, so the replacement changes the codec code and nothing
    // else in the file.
    ASSERT_EQ(bytes.count("Hap5"), 1);
    bytes.replace("Hap5", "hap5");
    const QString path = folder.filePath(QStringLiteral("lower.mov"));
    ASSERT_TRUE(writeAll(path, bytes));
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(path), 0.0);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->hapCodec(), HAPCodecType::hapAlpha);
    int frames = 0;
    while (decoder->nextVideoFrame())
        ++frames;
    EXPECT_EQ(frames, 3);
    EXPECT_FALSE(decoder->isFailed());
}

// Copies the HAP movie `source` to `target`, its second frame replaced by
// four bytes.
bool writeMovieWithTinyFrame(const std::string& source, const std::string& target)
{
    // Remuxes stream 0 alone into a new MOV file, copying its codec parameters and time base. Each
    // unique_ptr closes or frees its context on every early return.
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, source.c_str(), nullptr, nullptr) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> in(input, [](AVFormatContext* c) { avformat_close_input(&c); });
    if (avformat_find_stream_info(input, nullptr) < 0)
        return false;
    AVFormatContext* output = nullptr;
    if (avformat_alloc_output_context2(&output, nullptr, "mov", target.c_str()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> out(output, [](AVFormatContext* c) {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    });
    AVStream* stream = avformat_new_stream(output, nullptr);
    if (stream == nullptr || avcodec_parameters_copy(stream->codecpar, input->streams[0]->codecpar) < 0)
        return false;
    stream->time_base = input->streams[0]->time_base;
    // The output file must be opened before the header is written. A failure in either step
    // returns false, and the deleter closes what was opened.
    if (avio_open(&output->pb, target.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(output, nullptr) < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    int index = 0;
    bool ok = true;
    while (ok && av_read_frame(input, packet) >= 0) {
        // index++ == 1 picks the second packet. av_shrink_packet cuts its payload to 4 bytes and
        // keeps its timestamps.
        if (index++ == 1)
            av_shrink_packet(packet, 4);
        // Packet times are rescaled from the input to the output time base, since writing the
        // header may have set a different output base.
        av_packet_rescale_ts(packet, input->streams[0]->time_base, stream->time_base);
        ok = av_interleaved_write_frame(output, packet) >= 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return ok && av_write_trailer(output) >= 0;
}

// The shrunken second frame, at 0.04 s, is skipped, so only 0 and 0.08 s come out. The file is not
// marked failed, yet exactly one log line and one report name the HAP error description.
TEST(MediaDecoder, TinyHAPFrameIsSkippedAndReportedWithoutFailingTheFile)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("tiny.mov"));
    ASSERT_TRUE(writeMovieWithTinyFrame(test::hap::fixturePath("hap_snappy_1_64x48.mov"), path.toStdString()));
    MediaDecoderLogCapture log;
    ReportWatch reports;
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(path), 0.0);
    ASSERT_TRUE(decoder);
    std::vector<double> times;
    while (auto sample = decoder->nextVideoFrame())
        times.push_back(sample->presentationTime.seconds());
    EXPECT_EQ(times, (std::vector<double>{0.0, 0.08}));
    EXPECT_FALSE(decoder->isFailed());
    // The expected text comes from HAPError itself, so the test follows its wording.
    const QString description = HAPError::make(HAPError::Code::invalidDataLength).errorDescription();
    EXPECT_EQ(log.errorLines(), QStringList{QStringLiteral("MediaDecoder: HAP frame decode failed for tiny.mov: ") + description});
    EXPECT_EQ(reports.messages(1),
              QStringList{QStringLiteral("Media Decode Error: Failed to decode media file 'tiny.mov': ") + description});
}

// ---- failures ----

struct OpenFailureCase {
    const char* name;
    QUrl url;
    QString fileName;
    QString description;
    friend void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }
};

TEST(MediaDecoder, FilesThatCannotBeOpenedGiveNoDecoderOneLineAndOneReport)
{
    test::TempFolder folder;
    const QString junk = folder.filePath(QStringLiteral("junk.mp4"));
    // A fixed seed makes the junk bytes the same on every run.
    std::mt19937 random(7);
    QByteArray noise(4096, '\0');
    for (char& byte : noise)
        byte = static_cast<char>(random());
    ASSERT_TRUE(writeAll(junk, noise));

    // Each case pairs a URL with the file name its messages use and the reason text. For the
    // folder, the name is whatever QUrl::fileName gives for the folder path.
    const OpenFailureCase cases[] = {
        {"missing file", QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.mp4"))), QStringLiteral("missing.mp4"),
         QStringLiteral("No such file or directory")},
        {"network URL", QUrl(QStringLiteral("http://127.0.0.1:9/clip.mp4")), QStringLiteral("clip.mp4"),
         QStringLiteral("Only local files can be opened")},
        {"device node", QUrl::fromLocalFile(QStringLiteral("/dev/zero")), QStringLiteral("zero"),
         QStringLiteral("Not a regular file")},
        {"folder", QUrl::fromLocalFile(folder.path()), QUrl::fromLocalFile(folder.path()).fileName(),
         QStringLiteral("Not a regular file")},
        {"not media", QUrl::fromLocalFile(junk), QStringLiteral("junk.mp4"),
         QStringLiteral("Invalid data found when processing input")},
    };
    // A new capture and watch for each case, so each case must give its own single line and single
    // report.
    for (const auto& c : cases) {
        MediaDecoderLogCapture log;
        ReportWatch reports;
        EXPECT_FALSE(MediaDecoder::open(c.url, 0.0)) << c.name;
        EXPECT_EQ(log.errorLines(), QStringList{QStringLiteral("MediaDecoder: Failed to initialize the demuxer for ")
                                                + c.fileName + QStringLiteral(": ") + c.description})
            << c.name;
        EXPECT_EQ(reports.messages(1), QStringList{QStringLiteral("Media Decode Error: Failed to decode media file '")
                                                   + c.fileName + QStringLiteral("': ") + c.description})
            << c.name;
    }
}

// A listening loopback socket that counts who knocked.
class LoopbackListener {
public:
    LoopbackListener()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(socket_, 4) != 0 || ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (socket_ >= 0)
            ::close(socket_);
    }
    [[nodiscard]] int port() const { return port_; }
    // A pending connection makes a listening socket readable. This waits up to 50 ms for one.
    [[nodiscard]] bool hadConnection() const
    {
        pollfd waiting{socket_, POLLIN, 0};
        return ::poll(&waiting, 1, 50) > 0;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

TEST(MediaDecoder, PlaylistNamingANetworkAddressMakesNoConnection)
{
    LoopbackListener listener;
    ASSERT_GT(listener.port(), 0);
    test::TempFolder folder;
    const QString playlist = folder.filePath(QStringLiteral("show.m3u8"));
    // The playlist's only segment points at the listener. Opening must fail as invalid data
    // without any connection reaching the socket.
    const QByteArray text = "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2.0,\nhttp://127.0.0.1:"
                            + QByteArray::number(listener.port()) + "/segment.ts\n#EXT-X-ENDLIST\n";
    ASSERT_TRUE(writeAll(playlist, text));
    MediaDecoderLogCapture log;
    ReportWatch reports;
    EXPECT_FALSE(MediaDecoder::open(QUrl::fromLocalFile(playlist), 0.0));
    EXPECT_FALSE(listener.hadConnection());
    EXPECT_EQ(log.errorLines(), QStringList{QStringLiteral("MediaDecoder: Failed to initialize the demuxer for "
                                                           "show.m3u8: Invalid data found when processing input")});
    EXPECT_EQ(reports.messages(1).size(), 1);
}

// Keeps the first 60 % of the file. Some but not all 50 frames decode, then the decoder fails with
// a fixed message. Later reads give nothing, and three failure points each log and report once.
TEST(MediaDecoder, TruncatedFileFailsAndEveryLaterReadReportsAgain)
{
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("truncated.mp4"));
    const QByteArray whole = readAll(fixtureMediaDecoderPath(QStringLiteral("decoder/h264_aac.mp4")));
    ASSERT_FALSE(whole.isEmpty());
    ASSERT_TRUE(writeAll(path, whole.left(whole.size() * 6 / 10)));

    MediaDecoderLogCapture log;
    ReportWatch reports;
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(path), 0.0);
    ASSERT_TRUE(decoder);
    int frames = 0;
    while (decoder->nextVideoFrame())
        ++frames;
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, 50);
    ASSERT_TRUE(decoder->isFailed());
    ASSERT_TRUE(decoder->failureError());
    const QString error = *decoder->failureError();
    EXPECT_EQ(error, QStringLiteral("The file ends in the middle of its media data"));

    // After the failure, both streams return nothing at once instead of trying to read again.
    EXPECT_FALSE(decoder->nextVideoFrame());
    EXPECT_FALSE(decoder->nextAudioBuffer());
    const QString tail = QStringLiteral(" for truncated.mp4: ") + error;
    // Video decode state, video reader and audio reader each log the same error, in this order.
    EXPECT_EQ(log.errorLines(), (QStringList{QStringLiteral("MediaDecoder: Video decode reached failed state") + tail,
                                             QStringLiteral("MediaDecoder: Video decode reader failed") + tail,
                                             QStringLiteral("MediaDecoder: Audio decode reader failed") + tail}));
    const QString report = QStringLiteral("Media Decode Error: Failed to decode media file 'truncated.mp4': ") + error;
    EXPECT_EQ(reports.messages(3), (QStringList{report, report, report}));
}

TEST(MediaDecoder, VideoWithoutADecoderFailsAtTheFirstRead)
{
    // A codec nobody can decode must not pass for a file without video.
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("unknown.mp4"));
    QByteArray bytes = readAll(fixtureMediaDecoderPath(QStringLiteral("decoder/h264_aac.mp4")));
    ASSERT_GE(bytes.count("avc1"), 1);
    // Replacing the H.264 code keeps a video stream that no decoder accepts. Opening still
    // succeeds and reports video output, and the failure comes at the first read.
    bytes.replace("avc1", "zzz9");
    ASSERT_TRUE(writeAll(path, bytes));
    MediaDecoderLogCapture log;
    ReportWatch reports;
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(path), 0.0);
    ASSERT_TRUE(decoder);
    EXPECT_TRUE(decoder->hasVideoOutput());
    EXPECT_FALSE(decoder->nextVideoFrame());
    EXPECT_TRUE(decoder->isFailed());
    EXPECT_EQ(decoder->failureError(), QStringLiteral("Decoder not found"));
    EXPECT_EQ(log.errorLines(),
              QStringList{QStringLiteral("MediaDecoder: Video decode reader failed for unknown.mp4: Decoder not found")});
    EXPECT_EQ(reports.messages(1),
              QStringList{QStringLiteral("Media Decode Error: Failed to decode media file 'unknown.mp4': Decoder not found")});
}

TEST(MediaDecoder, VideoDataThatNeverDecodesFailsTheFile)
{
    // The index at the front stays intact; the sample data after the first
    // second is noise, which the decoder refuses packet after packet.
    test::TempFolder folder;
    const QString path = folder.filePath(QStringLiteral("noise.mp4"));
    QByteArray bytes = readAll(fixtureMediaDecoderPath(QStringLiteral("decoder/h264_aac.mp4")));
    ASSERT_FALSE(bytes.isEmpty());
    std::mt19937 random(11);
    // Random bytes fill the second half of the file, so opening succeeds and the failure only
    // comes while packets are decoded.
    for (qsizetype i = bytes.size() / 2; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(random());
    ASSERT_TRUE(writeAll(path, bytes));

    MediaDecoderLogCapture log;
    ReportWatch reports;
    auto decoder = MediaDecoder::open(QUrl::fromLocalFile(path), 0.0);
    ASSERT_TRUE(decoder);
    while (decoder->nextVideoFrame()) {
    }
    ASSERT_TRUE(decoder->isFailed());
    ASSERT_TRUE(decoder->failureError());
    EXPECT_EQ(*decoder->failureError(), QStringLiteral("Invalid data found when processing input"));
    EXPECT_EQ(log.errorLines(), QStringList{QStringLiteral("MediaDecoder: Video decode reached failed state for noise.mp4: "
                                                           "Invalid data found when processing input")});
    // Only the count is checked, one report, not its wording.
    EXPECT_EQ(reports.messages(1).size(), 1);
}

// ---- two readers, one file ----

struct Reference {
    VideoRun video;
    AudioRun audio;
};

// Opens with default options and reads one video frame and one audio buffer in turn, so neither
// stream waits long. The result is the reference the queue tests must match. An open failure gives
// an empty reference, which callers assert against.
Reference interleavedReference(const QUrl& url, double start = 0.0)
{
    Reference reference;
    auto decoder = MediaDecoder::open(url, start);
    if (!decoder)
        return reference;
    bool videoDone = false;
    bool audioDone = false;
    while (!videoDone || !audioDone) {
        if (!videoDone) {
            auto sample = decoder->nextVideoFrame();
            videoDone = !sample;
            if (sample) {
                reference.video.numbers.push_back(frameNumber(*sample));
                reference.video.times.push_back(sample->presentationTime.seconds());
            }
        }
        if (!audioDone) {
            auto buffer = decoder->nextAudioBuffer();
            audioDone = !buffer;
            if (buffer) {
                reference.audio.frames += buffer->frameLength;
                for (const auto& channel : buffer->channels)
                    for (const float v : channel)
                        reference.audio.sum += v;
            }
        }
    }
    return reference;
}

class MediaDecoderReaders : public ::testing::TestWithParam<const char*> {};

// With at most 4 queued packets, one stream is read to its end before the other. The stream left
// unread must keep its queue within the limit and be marked detached, yet still deliver the same
// frames, times and samples as the reference.
TEST_P(MediaDecoderReaders, StalledReaderKeepsItsQueueBoundedAndLosesNothing)
{
    const QUrl url = fixture(QString::fromLatin1(GetParam()));
    for (const double start : {0.0, 0.3}) {
        const Reference reference = interleavedReference(url, start);
        ASSERT_FALSE(reference.video.numbers.empty());
        ASSERT_GT(reference.audio.frames, 0);
        MediaDecoder::Options options;
        options.queueLimits.maximumPackets = 4;
        for (const bool audioFirst : {true, false}) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", audio first: " << audioFirst);
            auto decoder = MediaDecoder::open(url, start, options);
            ASSERT_TRUE(decoder);
            VideoRun video;
            AudioRun audio;
            if (audioFirst) {
                audio = readAudio(*decoder);
                video = readVideo(*decoder);
            } else {
                video = readVideo(*decoder);
                audio = readAudio(*decoder);
            }
            // With audio read first, the video at index 0 is the one left waiting. With video
            // first, it is the audio at index 1.
            const std::size_t stalled = audioFirst ? 0 : 1;  // the stream nobody read for a while
            const auto statistics = decoder->demuxStatistics();
            EXPECT_LE(statistics.peakQueuedPackets[stalled], 4U);
            EXPECT_TRUE(statistics.detached[stalled]);
            EXPECT_EQ(video.numbers, reference.video.numbers);
            EXPECT_EQ(video.times, reference.video.times);
            EXPECT_EQ(audio.frames, reference.audio.frames);
            EXPECT_DOUBLE_EQ(audio.sum, reference.audio.sum);
            EXPECT_FALSE(decoder->isFailed());
        }
    }
}

// Drains video and audio on two threads at once over one decoder. Queue limits of 1, 3 and 512,
// four rounds each, vary the timing. Both streams must match the reference and stay within the
// limit.
TEST_P(MediaDecoderReaders, ReadersOnTwoThreadsGetTheWholeFile)
{
    const QUrl url = fixture(QString::fromLatin1(GetParam()));
    const Reference reference = interleavedReference(url);
    for (const std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{512}}) {
        for (int round = 0; round < 4; ++round) {
            MediaDecoder::Options options;
            options.queueLimits.maximumPackets = limit;
            auto decoder = MediaDecoder::open(url, 0.0, options);
            ASSERT_TRUE(decoder);
            VideoRun video;
            AudioRun audio;
            // The lambdas capture by reference, and both threads are joined before the results are
            // read.
            std::thread videoThread([&] { video = readVideo(*decoder); });
            std::thread audioThread([&] { audio = readAudio(*decoder); });
            videoThread.join();
            audioThread.join();
            EXPECT_EQ(video.numbers, reference.video.numbers) << "limit " << limit;
            EXPECT_EQ(audio.frames, reference.audio.frames) << "limit " << limit;
            EXPECT_DOUBLE_EQ(audio.sum, reference.audio.sum) << "limit " << limit;
            EXPECT_LE(decoder->demuxStatistics().peakQueuedPackets[0], limit);
            EXPECT_LE(decoder->demuxStatistics().peakQueuedPackets[1], limit);
            EXPECT_FALSE(decoder->isFailed());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, MediaDecoderReaders,
                         ::testing::Values("decoder/h264_aac.mp4", "decoder/h264_aac_offset.ts",
                                           "decoder/h264_aac_trimmed.mp4", "decoder/hap_q_pcm.mov"));

// ---- opening off the main thread ----

TEST(MediaDecoder, PrepareReaderCompletesOnTheMainThread)
{
    // prepareReader opens the file off this thread and calls back on the thread running this test.
    // A start of 1 s makes frame 25 (1.0 / 0.04) the first one.
    QObject owner;
    std::shared_ptr<MediaDecoder> received;
    bool called = false;
    QThread* thread = nullptr;
    MediaDecoder::prepareReader(fixture(QStringLiteral("decoder/h264_aac.mp4")), SampleTime{1, 1}, &owner,
                                [&](std::shared_ptr<MediaDecoder> decoder) {
                                    called = true;
                                    thread = QThread::currentThread();
                                    received = std::move(decoder);
                                });
    ASSERT_TRUE(test::waitUntil([&] { return called; }));
    EXPECT_EQ(thread, QThread::currentThread());
    ASSERT_TRUE(received);
    auto sample = received->nextVideoFrame();
    ASSERT_TRUE(sample);
    EXPECT_EQ(frameNumber(*sample), 25);
}

// The owner is destroyed right after the call, so the callback must be dropped rather than run.
TEST(MediaDecoder, PrepareReaderSkipsAnOwnerThatIsGone)
{
    bool called = false;
    {
        QObject owner;
        MediaDecoder::prepareReader(fixture(QStringLiteral("decoder/h264_aac.mp4")), SampleTime{0, 1}, &owner,
                                    [&](std::shared_ptr<MediaDecoder>) { called = true; });
    }
    // Waits for the pool's open job to finish, then pumps events so that a queued callback would
    // have had its chance to run.
    QThreadPool::globalInstance()->waitForDone();
    test::pumpEvents(std::chrono::milliseconds(20));
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace tv::media
