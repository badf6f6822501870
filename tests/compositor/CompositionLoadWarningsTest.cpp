/*
 * Tests CompositionLoadWarnings against an isolated error manager. The decoder-load warning
 * reports once for each new count above 16, and it is withdrawn when the count falls back. The
 * audio-matrix overflow warning reports once for each new set of overflowing layers, naming them
 * in track order. It is withdrawn and forgotten when no layer overflows. Every check pumps events
 * before it reads the history or the banner.
 */
#include "compositor/CompositionLoadWarnings.h"
#include "diagnostics/KnownErrorCategory.h"
#include "model/CompositionTimeline.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::compositor {
namespace {

using diagnostics::KnownErrorCategory;

// One error manager and one warnings object are shared across all steps of a test, so earlier
// calls shape what later calls report.
class CompositionLoadWarningsTest : public testing::Test {
protected:
    // Reports reach the history on the main thread's next turn.
    std::vector<QString> messagesOf(KnownErrorCategory category)
    {
        test::pumpEvents();
        // Inserting at the front reverses the history, so index 0 is the earliest report of the
        // category and index 1 the second.
        std::vector<QString> out;
        for (const auto& entry : errors.history()) {
            if (entry.category == category)
                out.insert(out.begin(), entry.message);  // history is newest first
        }
        return out;
    }
    bool bannerOf(KnownErrorCategory category)
    {
        test::pumpEvents();
        // The result is false when no banner is active or when the active banner belongs to
        // another category.
        const auto& banner = errors.manager().activeBanner();
        return banner && banner->category == category;
    }

    test::IsolatedErrorManager errors;
    // This member is declared after errors because it is built from errors.manager(), and members
    // initialise in declaration order.
    CompositionLoadWarnings warnings{errors.manager()};
};

TEST_F(CompositionLoadWarningsTest, DecoderLoadIsWarnedOncePerCountAndWithdrawnWhenItClears)
{
    struct Step {
        std::int64_t count;
        int reportsSoFar;
        std::int64_t memory;
        bool banner;
    };
    // Trace: 16 reports nothing. 17 reports and remembers 17. A repeated 17 adds nothing. 18
    // reports a second time. 10 withdraws the banner and resets the memory to 0 but keeps both
    // reports. 17 then reports a third time.
    const Step steps[] = {
        {16, 0, 0, false}, {17, 1, 17, true}, {17, 1, 17, true}, {18, 2, 18, true},
        {10, 2, 0, false}, {17, 3, 17, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.count);
        warnings.warnDecoderLoad(step.count);
        EXPECT_EQ(static_cast<int>(messagesOf(KnownErrorCategory::decodeLoadWarning).size()), step.reportsSoFar);
        EXPECT_EQ(warnings.lastWarnedDecodeLayerCount(), step.memory);
        EXPECT_EQ(bannerOf(KnownErrorCategory::decodeLoadWarning), step.banner);
    }
    const auto messages = messagesOf(KnownErrorCategory::decodeLoadWarning);
    // The second report is the one made for a count of 18.
    EXPECT_EQ(messages[1],
              QStringLiteral("This composition needs 18 concurrent video decoders, above the 16 Tessaro Vanta has "
                             "load-tested. Hardware decode sessions or memory may become a bottleneck during the "
                             "show -- consider consolidating layers or splitting into separate cues."));
    // The history is newest first, so its front is the third report, made for the last count of
    // 17.
    EXPECT_EQ(errors.history().front().title, QStringLiteral("Concurrent Decode Load"));
}

model::Layer layerRouting(const QString& title, const QString& target, qint64 outputCount)
{
    model::Layer layer;
    layer.id = QUuid::createUuid();
    layer.title = title;
    layer.audioMatrix.outputCount = outputCount;
    layer.audioMatrix.gains = {{QStringLiteral("1->") + target, 1.0}};
    return layer;
}

model::CompositionTimeline timelineCompositionLoadWarningsOf(std::vector<std::vector<model::Layer>> tracks)
{
    model::CompositionTimeline timeline;
    for (auto& layers : tracks) {
        model::CompositionTrack track;
        track.layers = std::move(layers);
        timeline.tracks.push_back(std::move(track));
    }
    return timeline;
}

TEST_F(CompositionLoadWarningsTest, ChannelsNeededByAMatrix)
{
    struct Case {
        const char* target;
        qint64 outputCount;
        std::int64_t overflowsBelow;  // the channels the layer needs
    };
    // From this table: the target "1" needs 2 channels. "8" with 6 outputs needs only 6. "x", "0"
    // and "-3" all need 2, and "+9" needs 9.
    const Case cases[] = {
        {"1", 16, 2}, {"8", 6, 6}, {"12", 16, 12}, {"x", 16, 2}, {"0", 16, 2}, {"+9", 16, 9}, {"-3", 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto timeline = timelineCompositionLoadWarningsOf({{layerRouting(QStringLiteral("L"), QString::fromLatin1(c.target),
                                                        c.outputCount)}});
        // A new instance starts each case with no remembered layers, so the second call can report
        // regardless of earlier cases.
        CompositionLoadWarnings fresh(errors.manager());
        // At exactly the needed channel count the layer fits, and nothing is remembered; one
        // channel fewer makes it overflow.
        fresh.warnAudioChannelOverflow(timeline, c.overflowsBelow);
        EXPECT_TRUE(fresh.lastWarnedChannelOverflowLayerIDs().isEmpty());
        fresh.warnAudioChannelOverflow(timeline, c.overflowsBelow - 1);
        EXPECT_EQ(fresh.lastWarnedChannelOverflowLayerIDs().size(), 1);
    }
}

TEST_F(CompositionLoadWarningsTest, OverflowIsWarnedOncePerSetOfLayersInTrackOrder)
{
    auto b = layerRouting(QStringLiteral("Beta"), QStringLiteral("8"), 16);
    auto a = layerRouting(QStringLiteral("Alpha"), QStringLiteral("8"), 16);
    auto untitled1 = layerRouting(QString(), QStringLiteral("4"), 16);
    auto untitled2 = layerRouting(QString(), QStringLiteral("6"), 16);
    auto stereo = layerRouting(QStringLiteral("Stereo"), QStringLiteral("2"), 16);
    // Track order is Beta, untitled (4), Alpha, Stereo, untitled (6). With 2 channels every layer
    // except Stereo overflows, and empty titles appear as "Untitled Layer".
    const auto full = timelineCompositionLoadWarningsOf({{b, untitled1}, {a, stereo, untitled2}});

    warnings.warnAudioChannelOverflow(full, 2);
    warnings.warnAudioChannelOverflow(full, 2);  // same set: nothing
    auto messages = messagesOf(KnownErrorCategory::audioMatrixChannelOverflow);
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0],
              QStringLiteral("Beta, Untitled Layer, Alpha, Untitled Layer : configured audio matrix routing needs more "
                             "output channels than the connected audio device (2 channels) has. Those crosspoints "
                             "won't be audible until a wider interface (e.g. a Dante Virtual Soundcard) is selected."));
    EXPECT_EQ(errors.history().front().title, QStringLiteral("Audio Matrix Channel Overflow"));

    // With 4 channels the layer needing 4 fits, which leaves Beta, Alpha and the untitled layer
    // needing 6.
    warnings.warnAudioChannelOverflow(full, 4);  // a smaller set warns again with its names
    messages = messagesOf(KnownErrorCategory::audioMatrixChannelOverflow);
    ASSERT_EQ(messages.size(), 2U);
    EXPECT_TRUE(messages[1].startsWith(QStringLiteral("Beta, Alpha, Untitled Layer : ")));
    EXPECT_TRUE(bannerOf(KnownErrorCategory::audioMatrixChannelOverflow));

    // Every layer needs at most 8 channels, so none overflows.
    warnings.warnAudioChannelOverflow(full, 8);  // clears: withdrawn, memory emptied
    EXPECT_FALSE(bannerOf(KnownErrorCategory::audioMatrixChannelOverflow));
    EXPECT_TRUE(warnings.lastWarnedChannelOverflowLayerIDs().isEmpty());
    // Clearing withdraws the banner but does not remove the two reports from the history.
    EXPECT_EQ(messagesOf(KnownErrorCategory::audioMatrixChannelOverflow).size(), 2U);

    warnings.warnAudioChannelOverflow(full, 1);  // below 2 channels every layer overflows
    messages = messagesOf(KnownErrorCategory::audioMatrixChannelOverflow);
    ASSERT_EQ(messages.size(), 3U);
    EXPECT_TRUE(messages[2].startsWith(QStringLiteral("Beta, Untitled Layer, Alpha, Stereo, Untitled Layer : ")));
}

}  // namespace
}  // namespace tv::compositor
