#include "playout/ExternalControl.h"
#include "playout/NullPlayoutServices.h"

#include <gtest/gtest.h>

namespace tv::playout {
namespace {

// Without a reader the engine still gets its one delivery at subscription:
// no timecode and no signal.
TEST(ExternalControlStandIn, DeliversEmptyCurrentValuesOnSubscription)
{
    NullPlayoutServices standIns;
    ExternalControl* control = standIns.services().externalControl;
    ASSERT_NE(control, nullptr);

    int timecodes = 0;
    int signalDeliveries = 0;
    const auto onTimecode = [&](const std::optional<model::SMPTETimecode>& tc) {
        EXPECT_FALSE(tc.has_value());
        ++timecodes;
    };
    const auto onSignal = [&](bool present) {
        EXPECT_FALSE(present);
        ++signalDeliveries;
    };
    const Subscription a = control->subscribeLTCTimecode(onTimecode);
    const Subscription b = control->subscribeLTCSignal(onSignal);
    const Subscription c = control->subscribeMTCTimecode(onTimecode);
    const Subscription d = control->subscribeMTCSignal(onSignal);
    // Two timecode and two signal subscriptions each made one immediate delivery. a to d stay held
    // until the end of the test.
    EXPECT_EQ(timecodes, 2);
    EXPECT_EQ(signalDeliveries, 2);
    EXPECT_FALSE(control->ltcTimecode() || control->mtcTimecode());
    EXPECT_FALSE(control->isLTCSignalPresent() || control->isMTCSignalPresent());
}

}  // namespace
}  // namespace tv::playout
