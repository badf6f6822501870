// Document times reach integer times and timer delays only through the
// clamps, so no value a document holds overflows a conversion.

#include "PlayoutFixture.h"

#include "playout/PlaybackEngine.h"
#include "playout/PlayoutTime.h"

#include <limits>

namespace tv::playout::test {
namespace {

TEST(PlayoutTime, NonFiniteOrNegativeCountsAsZeroAndHugeValuesAreCapped)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> cases[] = {
        {nan, 0.0}, {-inf, 0.0}, {-1.0, 0.0}, {2.5, 2.5}, {inf, 0.0}, {1e300, kLongestDocumentTime}};
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(documentSeconds(in), out) << in;
        EXPECT_EQ(mediaTimeOf(in).value, std::llround(out * 1000.0)) << in;
        EXPECT_EQ(mediaTimeOf(in).timescale, 1000) << in;
        EXPECT_EQ(delayOf(in).count(), std::llround(out * 1e9)) << in;
    }
}

class HugeDocumentTimes : public PlayoutFixture {};

// A fade of 1e300 s overflowed the conversion to a timer delay.
TEST_F(HugeDocumentTimes, AHugeFadeInTransitionsForTheLongestDocumentTime)
{
    settings.type = QStringLiteral("dissolve");
    settings.duration = 1.0;
    auto x = cue("x", model::MediaType::wait, 30.0);
    x.fadeInDuration = 1e300;
    x.inPoint = std::numeric_limits<double>::infinity();
    show({x});
    engine().take();
    EXPECT_TRUE(engine().isTransitioning());
    advance(kLongestDocumentTime + 2.1);
    EXPECT_FALSE(engine().isTransitioning());
}

}  // namespace
}  // namespace tv::playout::test
