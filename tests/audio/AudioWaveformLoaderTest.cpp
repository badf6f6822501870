// Waveform envelopes of the audio fixtures (sines with known levels) and the
// synthetic fallback for files without readable sound.

#include "audio/AudioPCMReader.h"
#include "audio/AudioWaveformLoader.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using tv::audio::AudioPCMReader;
using tv::audio::AudioWaveformLoader;

namespace {

QUrl fixture(const char* name)
{
    return QUrl::fromLocalFile(tv::test::fixtureFolder() + QStringLiteral("/") + QLatin1StringView(name));
}

// A 16-bit stereo WAV file of `frames` silent frames stating `rate` hertz.
QByteArray wavStating(quint32 rate, quint32 frames)
{
    const auto bytes = [](quint32 v, int count) {
        QByteArray out;
        for (int i = 0; i < count; ++i)
            out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
        return out;
    };
    const auto le32 = [&](quint32 v) { return bytes(v, 4); };
    const auto le16 = [&](quint16 v) { return bytes(v, 2); };
    const quint32 dataBytes = frames * 4;
    return QByteArray("RIFF") + le32(36 + dataBytes) + QByteArray("WAVEfmt ") + le32(16) + le16(1) + le16(2)
           + le32(rate) + le32(rate * 4) + le16(4) + le16(16) + QByteArray("data") + le32(dataBytes)
           + QByteArray(static_cast<qsizetype>(dataBytes), '\0');
}

float maxOf(const std::vector<float>& values, size_t from, size_t to)
{
    return *std::max_element(values.begin() + static_cast<std::ptrdiff_t>(from), values.begin() + static_cast<std::ptrdiff_t>(to));
}

float minOf(const std::vector<float>& values, size_t from, size_t to)
{
    return *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(from), values.begin() + static_cast<std::ptrdiff_t>(to));
}

// ---- pure helpers ----

TEST(AudioWaveformLoader, SyntheticEnvelopeFollowsItsFormula)
{
    EXPECT_TRUE(AudioWaveformLoader::syntheticEnvelope(0, 5).empty());
    for (const int seed : {0, 17, 999999}) {
        for (const int count : {1, 7, 120}) {
            const auto values = AudioWaveformLoader::syntheticEnvelope(count, seed);
            ASSERT_EQ(values.size(), static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                const double shape = 0.6 * std::sin(std::numbers::pi * i / count) + 0.4;
                const double a = 0.28 * (seed + i);
                const double v = shape * std::fabs(0.6 * std::sin(a) + 0.3 * std::sin(2.3 * a) + 0.1 * std::cos(0.7 * a));
                EXPECT_FLOAT_EQ(values[static_cast<size_t>(i)], v >= 1.0 ? 1.0F : static_cast<float>(std::max(v, 0.15)));
                EXPECT_GE(values[static_cast<size_t>(i)], 0.15F);
                EXPECT_LE(values[static_cast<size_t>(i)], 1.0F);
            }
        }
    }
    // With one point the shape factor is 0.4.
    const double a = 0.28 * 3;
    EXPECT_FLOAT_EQ(AudioWaveformLoader::syntheticEnvelope(1, 3)[0],
                    static_cast<float>(std::max(0.4 * std::fabs(0.6 * std::sin(a) + 0.3 * std::sin(2.3 * a) + 0.1 * std::cos(0.7 * a)), 0.15)));
}

TEST(AudioWaveformLoader, SyntheticStereoHasItsOwnRightWave)
{
    const auto stereo = AudioWaveformLoader::syntheticStereoEnvelopes(80, 42);
    EXPECT_EQ(stereo.left, AudioWaveformLoader::syntheticEnvelope(80, 42));
    ASSERT_EQ(stereo.right.size(), 80U);
    EXPECT_NE(stereo.right, stereo.left);
    for (int i = 0; i < 80; ++i) {
        const double shape = 0.6 * std::sin(std::numbers::pi * i / 80) + 0.4;
        const double a = 0.28 * (42 + i + 5);
        const double v = shape * std::fabs(0.55 * std::sin(a) + 0.35 * std::sin(2.1 * a) + 0.1 * std::cos(0.65 * a));
        EXPECT_FLOAT_EQ(stereo.right[static_cast<size_t>(i)], v >= 1.0 ? 1.0F : static_cast<float>(std::max(v, 0.15)));
    }
}

TEST(AudioWaveformLoader, ResampleOverviewShrinksGrowsOrKeeps)
{
    const struct {
        const char* what;
        std::vector<float> values;
        int count;
        std::vector<float> expected;
    } cases[] = {
        {"empty list", {}, 4, {}},
        {"no points", {0.5F}, 0, {}},
        {"negative count", {0.5F}, -1, {}},
        {"same length", {0.1F, 0.9F, 0.3F}, 3, {0.1F, 0.9F, 0.3F}},
        {"grows with the last value", {0.1F, 0.9F, 0.3F}, 5, {0.1F, 0.9F, 0.3F, 0.3F, 0.3F}},
        {"bucket maxima", {0.2F, 0.8F, 0.5F, 0.4F}, 2, {0.8F, 0.5F}},
        {"maxima floored at 0.12", {0.01F, 0.05F, 0.3F, 0.02F}, 2, {0.12F, 0.3F}},
        {"uneven buckets", {0.9F, 0.2F, 0.3F, 0.4F, 0.5F}, 2, {0.9F, 0.5F}},
        {"one point", {0.2F, 0.7F, 0.1F}, 1, {0.7F}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioWaveformLoader::resampleOverview(c.values, c.count), c.expected) << c.what;
}

TEST(AudioWaveformLoader, SeedIsStablePerURLAndSmall)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/media/show/intro.wav"));
    EXPECT_EQ(AudioWaveformLoader::seedFor(url), AudioWaveformLoader::seedFor(QUrl(url.toString())));
    EXPECT_GE(AudioWaveformLoader::seedFor(url), 0);
    EXPECT_LT(AudioWaveformLoader::seedFor(url), 1000000);
    EXPECT_NE(AudioWaveformLoader::seedFor(url), AudioWaveformLoader::seedFor(QUrl::fromLocalFile(QStringLiteral("/media/show/outro.wav"))));
}

// ---- decoding ----

struct LevelCase {
    const char* file;
    size_t minBuckets;
    size_t maxBuckets;
    float left;
    float right;
    float tolerance;
};

class WaveformLevels : public ::testing::TestWithParam<LevelCase> {};

// Peaks per bucket of the first two channels, at 20 buckets per second.
TEST_P(WaveformLevels, EnvelopesCarryTheChannelLevels)
{
    const LevelCase c = GetParam();
    const auto data = AudioWaveformLoader::loadWaveform(fixture(c.file), 160, 20);
    ASSERT_GE(data->leftEnvelope.size(), c.minBuckets);
    ASSERT_LE(data->leftEnvelope.size(), c.maxBuckets);
    ASSERT_EQ(data->rightEnvelope.size(), data->leftEnvelope.size());
    // Skip the edges, where coded formats fade in and out; AAC overshoots a
    // pure tone by up to about 12 %.
    const size_t from = 2;
    const size_t to = c.minBuckets - 2;
    EXPECT_NEAR(minOf(data->leftEnvelope, from, to), c.left, c.tolerance);
    EXPECT_NEAR(maxOf(data->leftEnvelope, from, to), c.left, c.tolerance);
    EXPECT_NEAR(minOf(data->rightEnvelope, from, to), c.right, c.tolerance);
    EXPECT_NEAR(maxOf(data->rightEnvelope, from, to), c.right, c.tolerance);
    ASSERT_EQ(data->samples.size(), 160U);
    for (const float v : data->samples) {
        EXPECT_GT(v, 0.0F);
        EXPECT_LE(v, std::max(c.left, c.right) + c.tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, WaveformLevels,
    ::testing::Values(LevelCase{"audio_stereo_levels.wav", 20, 20, 0.5F, 0.25F, 0.02F},
                      LevelCase{"audio_stereo_levels.flac", 20, 20, 0.5F, 0.25F, 0.02F},
                      LevelCase{"audio_stereo_levels.m4a", 20, 22, 0.5F, 0.25F, 0.07F},
                      LevelCase{"audio_cover_art.m4a", 20, 22, 0.5F, 0.25F, 0.07F},
                      LevelCase{"audio_cover_art.mp3", 20, 23, 0.5F, 0.25F, 0.04F},
                      LevelCase{"audio_mono_half.wav", 20, 20, 0.5F, 0.5F, 0.02F},
                      LevelCase{"audio_six_channels.wav", 20, 20, 0.1F, 0.2F, 0.02F},
                      LevelCase{"audio_low_rate.wav", 20, 20, 0.5F, 0.5F, 0.02F}),
    [](const auto& info) {
        std::string name = info.param.file;
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

TEST(AudioWaveformLoader, MonoFileHasIdenticalEnvelopes)
{
    const auto data = AudioWaveformLoader::loadWaveform(fixture("audio_mono_half.wav"), 40, 20);
    ASSERT_FALSE(data->leftEnvelope.empty());
    EXPECT_EQ(data->leftEnvelope, data->rightEnvelope);
}

// 1.03 s at 8 kHz is 8240 frames: twenty buckets of 400 and a partial one.
TEST(AudioWaveformLoader, IncompleteLastBucketIsKept)
{
    const auto data = AudioWaveformLoader::loadWaveform(fixture("audio_partial_bucket.wav"), 40, 20);
    ASSERT_EQ(data->leftEnvelope.size(), 21U);
    EXPECT_NEAR(data->leftEnvelope.back(), 0.5F, 0.02F);
}

TEST(AudioWaveformLoader, BucketRateSetsTheEnvelopeLength)
{
    for (const int bucketsPerSecond : {1, 10, 20, 50}) {
        const auto data = AudioWaveformLoader::loadWaveform(fixture("audio_stereo_levels.wav"), 40, bucketsPerSecond);
        EXPECT_EQ(data->leftEnvelope.size(), static_cast<size_t>(bucketsPerSecond)) << bucketsPerSecond;
    }
}

TEST(AudioWaveformLoader, ReaderSkipsCoverArtAndDecodesAtEightKilohertz)
{
    for (const char* file : {"audio_cover_art.mp3", "audio_cover_art.m4a", "audio_stereo_levels.wav"}) {
        auto reader = AudioPCMReader::open(fixture(file).toLocalFile(), 8000);
        ASSERT_TRUE(reader) << reader.error().toStdString();
        EXPECT_EQ(reader->format().channelCount, 2);
        EXPECT_EQ(reader->format().trackRate, 48000);
        EXPECT_EQ(reader->format().decodeRate, 8000);
        std::vector<std::int16_t> block;
        qint64 frames = 0;
        while (reader->readBlock(block)) {
            EXPECT_LE(static_cast<qint64>(block.size()), 2 * AudioPCMReader::kBlockFrames);
            frames += static_cast<qint64>(block.size()) / 2;
        }
        EXPECT_NEAR(frames, 8000, 400) << file;
    }
}

TEST(AudioWaveformLoader, ReaderKeepsALowTrackRate)
{
    auto reader = AudioPCMReader::open(fixture("audio_low_rate.wav").toLocalFile(), 8000);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format().trackRate, 6000);
    EXPECT_EQ(reader->format().decodeRate, 6000);
}

TEST(AudioWaveformLoader, ReaderFailsWithTheReason)
{
    tv::test::TempFolder folder;
    QFile garbage(folder.filePath(QStringLiteral("notes.wav")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("this is not audio at all");
    garbage.close();

    const struct {
        QString path;
        QString error;
    } cases[] = {
        {fixture("video_only.mkv").toLocalFile(), QStringLiteral("No audio track for video_only.mkv")},
        {folder.filePath(QStringLiteral("missing.wav")), QStringLiteral("Could not open the file for missing.wav: No such file or directory")},
        {garbage.fileName(), QStringLiteral("Could not open the file for notes.wav: Invalid data found when processing input")},
    };
    for (const auto& c : cases) {
        const auto reader = AudioPCMReader::open(c.path, 8000);
        ASSERT_FALSE(reader) << c.path.toStdString();
        EXPECT_EQ(reader.error(), c.error);
    }
}

TEST(AudioWaveformLoader, ReaderRefusesTrackRatesAboveTheCap)
{
    // Regression: a damaged WAV stating 738205504 Hz stalled the loader for
    // minutes inside the resampler's set-up, building a filter from that
    // rate down to 8 kHz.
    tv::test::TempFolder folder;
    const struct {
        quint32 rate;
        bool opens;
    } cases[] = {{738205504, false}, {AudioPCMReader::kMaximumTrackRate + 1, false}, {AudioPCMReader::kMaximumTrackRate, true}};
    for (const auto& c : cases) {
        QFile file(folder.filePath(QStringLiteral("rate-%1.wav").arg(c.rate)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(wavStating(c.rate, 9600));
        file.close();
        auto reader = AudioPCMReader::open(file.fileName(), 8000);
        ASSERT_EQ(static_cast<bool>(reader), c.opens) << c.rate;
        if (!reader) {
            EXPECT_EQ(reader.error(), QStringLiteral("The audio track of rate-%1.wav states %1 Hz, above the 768000 Hz that is read").arg(c.rate));
            const QUrl url = QUrl::fromLocalFile(file.fileName());
            EXPECT_EQ(AudioWaveformLoader::loadWaveform(url, 30, 20)->samples,
                      AudioWaveformLoader::syntheticEnvelope(30, AudioWaveformLoader::seedFor(url)));
            continue;
        }
        EXPECT_EQ(reader->format().decodeRate, 8000);
        std::vector<std::int16_t> block;
        EXPECT_TRUE(reader->readBlock(block)) << "9600 frames at 768 kHz make 100 at 8 kHz";
    }
}

// Only the local file protocol is allowed: a protocol that would read the
// same readable file through another route is refused.
TEST(AudioWaveformLoader, ReaderRefusesOtherProtocols)
{
    const QString path = fixture("audio_stereo_levels.wav").toLocalFile();
    EXPECT_TRUE(AudioPCMReader::open(QStringLiteral("file:") + path, 8000));
    for (const QString& routed : {QStringLiteral("concat:") + path, QStringLiteral("subfile,,start,0,end,0,,:") + path}) {
        const auto reader = AudioPCMReader::open(routed, 8000);
        ASSERT_FALSE(reader) << routed.toStdString();
        EXPECT_TRUE(reader.error().startsWith(QStringLiteral("Could not open the file for "))) << reader.error().toStdString();
    }
}

TEST(AudioWaveformLoader, NoReadableSoundGivesTheSyntheticWaveform)
{
    tv::test::TempFolder folder;
    QFile garbage(folder.filePath(QStringLiteral("broken.m4a")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(4096, '\x7f'));
    garbage.close();
    const QUrl urls[] = {
        fixture("video_only.mkv"),
        QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.wav"))),
        QUrl::fromLocalFile(garbage.fileName()),
        QUrl(QStringLiteral("https://example.invalid/remote.wav")),
    };
    for (const QUrl& url : urls) {
        const int seed = AudioWaveformLoader::seedFor(url);
        const auto data = AudioWaveformLoader::loadWaveform(url, 50, 20);
        EXPECT_EQ(data->samples, AudioWaveformLoader::syntheticEnvelope(50, seed)) << url.toString().toStdString();
        const auto stereo = AudioWaveformLoader::syntheticStereoEnvelopes(50, seed);
        EXPECT_EQ(data->leftEnvelope, stereo.left);
        EXPECT_EQ(data->rightEnvelope, stereo.right);
    }
}

TEST(AudioWaveformLoader, EmptyTrackGivesSyntheticOverviewAndNoEnvelopes)
{
    const QUrl url = fixture("audio_empty_track.wav");
    const auto data = AudioWaveformLoader::loadWaveform(url, 30, 20);
    EXPECT_EQ(data->samples, AudioWaveformLoader::syntheticEnvelope(30, AudioWaveformLoader::seedFor(url)));
    EXPECT_TRUE(data->leftEnvelope.empty());
    EXPECT_TRUE(data->rightEnvelope.empty());

    // Such a file is not answered from the cache: every request decodes.
    AudioWaveformLoader loader;
    const auto envelopes = loader.envelopes(url, 20).result();
    EXPECT_TRUE(envelopes.left.empty());
    EXPECT_FALSE(loader.cachedEnvelopes(url));
}

// ---- requests and cache ----

TEST(AudioWaveformLoader, EnvelopesAreCachedWithTheirOverview)
{
    AudioWaveformLoader loader;
    const QUrl url = fixture("audio_stereo_levels.wav");
    EXPECT_FALSE(loader.cachedEnvelopes(url));
    const auto envelopes = loader.envelopes(url, 20).result();
    EXPECT_EQ(envelopes.left.size(), 20U);
    const auto cached = loader.cachedEnvelopes(url);
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, envelopes);
    // The overview that came with them has 120 points, whatever is asked.
    EXPECT_EQ(loader.samples(url, 160).result().size(), 120U);
    // And a later bucket rate is not honoured either.
    EXPECT_EQ(loader.envelopes(url, 50).result(), envelopes);
}

TEST(AudioWaveformLoader, SamplesLoadedFirstGiveTwentyBucketsPerSecond)
{
    AudioWaveformLoader loader;
    const QUrl url = fixture("audio_stereo_levels.flac");
    EXPECT_EQ(loader.samples(url, 160).result().size(), 160U);
    EXPECT_EQ(loader.samples(url, 10).result().size(), 160U);
    EXPECT_EQ(loader.envelopes(url, 5).result().left.size(), 20U);
}

TEST(AudioWaveformLoader, FileWithoutAudioGives120SyntheticValuesPerSide)
{
    AudioWaveformLoader loader;
    const QUrl url = fixture("video_only.mkv");
    const auto first = loader.envelopes(url, 20).result();
    EXPECT_EQ(first.left.size(), 120U);
    EXPECT_EQ(first.right.size(), 120U);
    AudioWaveformLoader other;
    EXPECT_EQ(other.envelopes(url, 20).result(), first);
}

TEST(AudioWaveformLoader, CacheKeepsThe200MostRecentlyUsedFiles)
{
    tv::test::TempFolder folder;
    AudioWaveformLoader loader;
    const auto urlOf = [&](int i) { return QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing%1.wav").arg(i))); };
    for (int i = 0; i < 200; ++i)
        (void)loader.samples(urlOf(i), 4).result();
    EXPECT_TRUE(loader.cachedEnvelopes(urlOf(0)));  // also marks it as used
    (void)loader.samples(urlOf(200), 4).result();
    EXPECT_TRUE(loader.cachedEnvelopes(urlOf(0)));
    EXPECT_FALSE(loader.cachedEnvelopes(urlOf(1)));
    EXPECT_TRUE(loader.cachedEnvelopes(urlOf(200)));
}

TEST(AudioWaveformLoader, SharedLoaderIsOneInstance)
{
    EXPECT_EQ(&AudioWaveformLoader::shared(), &AudioWaveformLoader::shared());
}

}  // namespace
