// The player's audio path into the master audio engine on a null backend
// pumped by the test: buffers reach the node and the output, audio-only
// items end once, failed items stop without ending, the node's format
// follows the channel matrix, an engine restart does not leave the feed
// stuck, and buffers stay in order. One test plays into the JACK dummy
// server of the test services.

#include "media/MediaEnginePlayer.h"
#include "media/MediaPlayerHarness.h"

#include "platform/RtAudioBackend.h"


#include <gtest/gtest.h>

#include <algorithm>

namespace {

using tv::diagnostics::KnownErrorCategory;
using tv::media::MediaEnginePlayer;
using tv::test::EndCounter;
using tv::test::millis;
using tv::test::PlaybackLog;
using tv::test::PlayerHarness;
using tv::test::playerFixture;
using tv::test::waitUntil;

TEST(MediaEnginePlayerAudio, AudioOnlyItemPlaysToTheOutputAndEndsOnce)
{
    PlaybackLog log;
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    int outstandingAtEnd = -1;
    QObject::connect(player.get(), &MediaEnginePlayer::didPlayToEndTime, &ends.context,
                     [&] { outstandingAtEnd = player->audioNode()->outstandingBuffers(); });
    player->prepare(playerFixture("audio_only.wav"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
    EXPECT_FALSE(player->currentVideoFrame().has_value());
    EXPECT_EQ(log.count(QStringLiteral("MediaEnginePlayer: Failed to read first frame (or it's an audio-only file). "
                                       "hasVideo: false"),
                        QtInfoMsg),
              1);
    EXPECT_LE(player->audioNode()->outstandingBuffers(), MediaEnginePlayer::targetBufferQueueDepth);
    player->setRate(1.0F);
    ASSERT_TRUE(h.pumpUntil([&] { return ends.count > 0; }));
    h.pump(48000);
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(ends.count, 1);
    EXPECT_EQ(ends.ratesAtEnd, std::vector<float>{0.0F});
    EXPECT_EQ(outstandingAtEnd, 0);  // after the last scheduled buffer has finished
    EXPECT_NEAR(h.renderedPeak(), 0.5F, 0.01F);  // the file's left channel reached the output
}

TEST(MediaEnginePlayerAudio, FileWithVideoIsEndedByItsVideoNotItsAudio)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    player->setRate(1.0F);
    for (int i = 0; i < 40; ++i) {  // 1.7 s of audio, no tick
        h.pump(2048);
        tv::test::pumpEvents(std::chrono::milliseconds(2));
    }
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(ends.count, 0);
    EXPECT_GT(h.renderedPeak(), 0.3F);
    ASSERT_TRUE(h.tick(1.0));
    h.pump(48000);  // a second of audio clock: every frame is late now
    for (int i = 0; i < 14; ++i)  // at most two late frames go per tick
        (void)h.tick(1.0);
    ASSERT_TRUE(waitUntil([&] { return ends.count == 1; }));
}

// Regression: a decoder that failed part-way through an audio-only file was
// taken for the end of the item, so auto-follow started the next cue.
TEST(MediaEnginePlayerAudio, FailedAudioOnlyItemStopsWithoutEnding)
{
    PlaybackLog log;
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(playerFixture("audio_truncated.m4a"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
    player->setRate(1.0F);
    const QString stopped =
        QStringLiteral("MediaEnginePlayer: Playback stopped due to decode failure for audio_truncated.m4a");
    ASSERT_TRUE(h.pumpUntil([&] { return log.count(stopped, QtCriticalMsg) > 0; }, 600));
    h.pump(48000);
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(log.count(stopped, QtCriticalMsg), 1);
    EXPECT_EQ(ends.count, 0);
    EXPECT_EQ(player->rate(), 0.0F);
    EXPECT_FALSE(player->audioNode()->isPlaying());
    EXPECT_GE(h.entriesOf(KnownErrorCategory::mediaDecodeFailed), 1);
}

TEST(MediaEnginePlayerAudio, FailedVideoStopsOnceWithoutEnding)
{
    PlaybackLog log;
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(playerFixture("video_truncated.mp4"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->currentVideoFrame().has_value(); }));
    player->setRate(1.0F);
    double host = 1.0;
    for (int i = 0; i < 200 && player->rate() > 0.0F; ++i) {
        if (!h.tick(host))
            break;
        host += 0.04;
        tv::test::pumpEvents(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 3; ++i)
        (void)h.tick(host);  // further ticks before the main thread stops the player
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_EQ(player->rate(), 0.0F);
    EXPECT_EQ(ends.count, 0);
    EXPECT_EQ(log.count(QStringLiteral("MediaEnginePlayer: Playback stopped due to decode failure for "
                                       "video_truncated.mp4"),
                        QtCriticalMsg),
              1);
}

// A file that could not be opened was ended like an audio-only file that
// had played out, and the cue holding it left the air at once.
TEST(MediaEnginePlayerAudio, FileThatCannotBeOpenedNeverEndsTheItem)
{
    PlaybackLog log;
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(playerFixture("no_such_file.mp4"), std::nullopt, millis(0));
    player->setRate(1.0F);
    const QString loaded =
        QStringLiteral("MediaEnginePlayer: Failed to read first frame (or it's an audio-only file). hasVideo: false");
    ASSERT_TRUE(waitUntil([&] { return log.count(loaded, QtInfoMsg) > 0; }));
    // The audio feed the load started, and a few ticks, have their chance.
    for (int i = 0; i < 3; ++i)
        (void)h.tick(0.1 * (i + 1));
    tv::test::pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(ends.count, 0);
    EXPECT_EQ(log.count(loaded, QtInfoMsg), 1);
}

tv::model::AudioChannelMatrix sixChannelMatrix()
{
    tv::model::AudioChannelMatrix matrix(2, 8, tv::model::AudioMatrixPreset::stereo);
    matrix.setGain(1, 5, 1.0);
    matrix.setGain(2, 6, 1.0);
    return matrix;
}

TEST(MediaEnginePlayerAudio, MatrixReformsTheNodeAndEqualMatrixDoesNothing)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("audio_full.m4a"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
    EXPECT_EQ(player->audioNode()->outputFormat().channelCount, 2);
    player->setRate(1.0F);
    player->setAudioMatrix(sixChannelMatrix());
    EXPECT_EQ(player->audioNode()->outputFormat().channelCount, 6);
    EXPECT_EQ(player->audioNode()->outputFormat().sampleRate, 48000.0);
    // The reconnection discarded the buffers; their completions refill with six channels.
    ASSERT_TRUE(h.pumpUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));

    // An equal matrix does not touch the node, even one that no longer fits.
    h.engine().reconnectPlayerNode(*player->audioID(), tv::model::AudioFormat{2, 48000.0, 0});
    player->setAudioMatrix(sixChannelMatrix());
    EXPECT_EQ(player->audioNode()->outputFormat().channelCount, 2);
}

TEST(MediaEnginePlayerAudio, BufferThatDoesNotFitTheNodeIsDroppedAndReported)
{
    PlaybackLog log;
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("audio_full.m4a"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
    player->setAudioMatrix(sixChannelMatrix());
    player->setRate(1.0F);
    // The node falls back to stereo behind the player's back; the
    // reconnection's discarded buffers start passes that meet the mismatch.
    h.engine().reconnectPlayerNode(*player->audioID(), tv::model::AudioFormat{2, 48000.0, 0});
    const QString mismatch = QStringLiteral(
        "MediaEnginePlayer: Audio format channel mismatch (node: 2, buffer: 6), skipping schedule to avoid crash");
    ASSERT_TRUE(waitUntil([&] { return log.count(mismatch, QtCriticalMsg) > 0; }));
    ASSERT_TRUE(waitUntil([&] { return h.entriesOf(KnownErrorCategory::audioMatrixChannelOverflow) > 0; }));
    const auto& entry = h.errors().errorHistory().front();
    EXPECT_EQ(entry.severity, tv::diagnostics::ErrorSeverity::warning);
    EXPECT_EQ(entry.message, QStringLiteral("Audio channel mismatch: hardware output has 2 channels but media "
                                            "provided 6."));
    // Nothing was scheduled in place of the dropped buffers.
    EXPECT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() == 0; }));
}

// Regression: a restart whose dropped buffers never completed left the
// queued-buffer count full, and the cue silent for good.
TEST(MediaEnginePlayerAudio, EngineRestartRefillsTheNodeAndTheItemStillEnds)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(playerFixture("audio_full.m4a"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() == 4; }));
    player->setRate(1.0F);
    h.pump(4096);
    for (int i = 0; i < 3; ++i) {
        h.engine().restartAfterConfigurationChange();
        ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() == 4; }));
        EXPECT_TRUE(player->audioNode()->isPlaying());
    }
    const std::size_t before = h.renderedLeft().size();
    ASSERT_TRUE(h.pumpUntil([&] { return ends.count > 0; }, 400, 4096));
    const auto rendered = h.renderedLeft();
    const float peakAfter =
        std::abs(*std::max_element(rendered.begin() + static_cast<std::ptrdiff_t>(before), rendered.end(),
                                   [](float a, float b) { return std::abs(a) < std::abs(b); }));
    EXPECT_GT(peakAfter, 0.4F);
}

TEST(MediaEnginePlayerAudio, EngineRestartDoesNotResumeAPausedPlayer)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->prepare(playerFixture("audio_full.m4a"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() == 4; }));
    h.engine().restartAfterConfigurationChange();
    tv::test::pumpEvents(std::chrono::milliseconds(30));
    EXPECT_FALSE(player->audioNode()->isPlaying());
}

// Regression: the restart's feed pass found no decoder and nothing in
// flight while an image sequence played (or a file was still opening) and
// took that for the end of an item without video.
TEST(MediaEnginePlayerAudio, EngineRestartDoesNotEndASequenceOrALoadingFile)
{
    PlayerHarness h;
    auto sequencePlayer = h.makePlayer();
    EndCounter sequenceEnds(*sequencePlayer);
    sequencePlayer->prepare(std::nullopt, tv::test::blackSequence(250, 25.0), millis(0));
    sequencePlayer->setRate(1.0F);

    auto filePlayer = h.makePlayer();
    EndCounter fileEnds(*filePlayer);
    filePlayer->prepare(playerFixture("av_h264_aac.mp4"), std::nullopt, millis(0));
    filePlayer->setRate(1.0F);
    h.engine().restartAfterConfigurationChange();
    ASSERT_TRUE(waitUntil([&] { return filePlayer->audioNode()->outstandingBuffers() > 0; }));
    tv::test::pumpEvents(std::chrono::milliseconds(50));
    EXPECT_EQ(sequenceEnds.count, 0);
    EXPECT_EQ(fileEnds.count, 0);
    EXPECT_EQ(sequencePlayer->rate(), 1.0F);
    EXPECT_EQ(filePlayer->rate(), 1.0F);
}

// Regression: feed passes of one player could run at the same time (a
// completion's pass beside a restart's), reading the decoder from two
// threads and scheduling buffers out of order.
TEST(MediaEnginePlayerAudio, BuffersReachTheOutputInOrderWhilePassesAreStartedFromAllSides)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    EndCounter ends(*player);
    player->prepare(playerFixture("ramp.wav"), std::nullopt, millis(0));
    ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
    player->setRate(1.0F);
    for (int i = 0; i < 300 && ends.count == 0; ++i) {
        h.pump(1024);
        if (i % 2 == 0)
            h.engine().restartAfterConfigurationChange();  // each restart starts a pass on the main thread
        tv::test::pumpEvents(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(h.pumpUntil([&] { return ends.count > 0; }, 400, 4096));
    const auto rendered = h.renderedLeft();
    float last = 0.0F;
    std::size_t heard = 0;
    std::size_t backwards = 0;
    for (const float s : rendered) {
        if (s == 0.0F)
            continue;  // gaps where a restart dropped buffers
        ++heard;
        backwards += s + 1e-6F < last ? 1 : 0;
        last = s;
    }
    EXPECT_GT(heard, 48000U);
    EXPECT_EQ(backwards, 0U);
    EXPECT_GT(last, 0.9F);  // the ramp's end was heard
}

TEST(MediaEnginePlayerAudio, VolumeAndMuteDriveTheNode)
{
    PlayerHarness h;
    auto player = h.makePlayer();
    player->setMuted(true);
    EXPECT_EQ(player->audioNode()->volume(), 0.0F);
    player->setVolume(0.5F);  // audible again until isMuted is set again
    EXPECT_EQ(player->audioNode()->volume(), 0.5F);
    player->setMuted(true);
    EXPECT_EQ(player->audioNode()->volume(), 0.0F);
    player->setMuted(false);
    EXPECT_EQ(player->audioNode()->volume(), 0.5F);
}

// ---- into a real audio server ----


TEST(MediaEnginePlayerJack, AudioOnlyItemPlaysOutThroughTheJackServer)
{
    auto backend = tv::platform::RtAudioBackend::create(tv::platform::RtAudioBackend::Api::jack);
    ASSERT_TRUE(backend) << backend.error().toStdString();
    auto devices = (*backend)->devices();
    ASSERT_TRUE(devices) << devices.error().toStdString();
    if (devices->empty()) {
        if (tv::test::jackServerExpected())
            FAIL() << "The test services' JACK server lists no device.";
        GTEST_SKIP() << "No JACK server answers; run the tests under scripts/test-env.sh.";
    }

    tv::test::IsolatedErrorManager errors;
    tv::audio::MasterAudioEngine::Options engineOptions;
    engineOptions.errorManager = &errors.manager();
    engineOptions.deviceListPollInterval = std::chrono::milliseconds(0);
    engineOptions.clientName = QStringLiteral("tv-player-test");
    tv::audio::MasterAudioEngine engine(**backend, engineOptions);
    ASSERT_TRUE(engine.isRunning());
    {
        MediaEnginePlayer::Options options;
        options.audioEngine = &engine;
        options.errorManager = &errors.manager();
        auto player = MediaEnginePlayer::create(options);
        EndCounter ends(*player);
        player->prepare(playerFixture("audio_only.wav"), std::nullopt, millis(0));
        ASSERT_TRUE(waitUntil([&] { return player->audioNode()->outstandingBuffers() > 0; }));
        const auto callbacksBefore = engine.statistics().render.callbacks;
        player->setRate(1.0F);
        // 0.5 s of audio in real time at the dummy driver's pace.
        ASSERT_TRUE(waitUntil([&] { return ends.count > 0; }, std::chrono::seconds(10)));
        EXPECT_EQ(ends.count, 1);
        EXPECT_GT(engine.statistics().render.callbacks - callbacksBefore, 20);  // 0.5 s in 512-frame blocks
        QPointer<MediaEnginePlayer> gone(player.get());
        player.reset();
        ASSERT_TRUE(waitUntil([&] { return gone.isNull(); }));
    }
}

}  // namespace
