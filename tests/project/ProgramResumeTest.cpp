#include "project/ProgramResume.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tv::project {
namespace {

using Buffer = ProgramTransport::Buffer;

class FakeTransport : public ProgramTransport {
public:
    struct Slot {
        std::optional<std::uintptr_t> player;
        double rate = 0.0;
        double speed = 1.0;
    };
    std::optional<std::uintptr_t> playerIdentity(Buffer b) const override { return slot(b).player; }
    double playerRate(Buffer b) const override { return slot(b).player ? slot(b).rate : 0.0; }
    double cuePlaybackSpeed(Buffer b) const override { return slot(b).speed; }
    std::uint64_t transportCommandCount() const override { return commands; }
    bool isFrozen() const override { return frozen; }
    void setPlayerRate(Buffer b, double rate) override
    {
        buffers[index(b)].rate = rate;
        rateChanges.push_back({b, rate});
    }

    static std::size_t index(Buffer b) { return b == Buffer::a ? 0 : 1; }
    const Slot& slot(Buffer b) const { return buffers[index(b)]; }
    Slot& slot(Buffer b) { return buffers[index(b)]; }

    std::array<Slot, 2> buffers;
    std::uint64_t commands = 0;
    bool frozen = false;
    std::vector<std::pair<Buffer, double>> rateChanges;
};

TEST(ProgramResume, RestartsAStoppedBufferAtItsSpeedOnlyWhenNothingElseHappened)
{
    struct Case {
        const char* meanwhile;
        void (*change)(FakeTransport&);
        bool resumed;
    };
    const Case cases[] = {
        {"the panel paused it", [](FakeTransport& t) { t.slot(Buffer::a).rate = 0.0; }, true},
        {"still playing", [](FakeTransport&) {}, false},
        {"frozen engine",
         [](FakeTransport& t) {
             t.slot(Buffer::a).rate = 0.0;
             t.frozen = true;
         },
         false},
        // Regression: a cue paused by OSC while the panel was open was restarted on air.
        {"a transport command",
         [](FakeTransport& t) {
             t.slot(Buffer::a).rate = 0.0;
             ++t.commands;
         },
         false},
        {"another player loaded",
         [](FakeTransport& t) {
             t.slot(Buffer::a).player = 77;
             t.slot(Buffer::a).rate = 0.0;
         },
         false},
        {"the player went away", [](FakeTransport& t) { t.slot(Buffer::a).player.reset(); }, false},
    };
    for (const Case& c : cases) {
        FakeTransport transport;
        transport.slot(Buffer::a) = {11, 1.5, 1.5};
        const ProgramBuffersRecord record = recordProgramBuffers(transport);
        c.change(transport);
        resumeProgramAfterPanel(transport, record);
        if (c.resumed) {
            ASSERT_EQ(transport.rateChanges.size(), 1u) << c.meanwhile;
            EXPECT_EQ(transport.rateChanges.front().first, Buffer::a);
            EXPECT_EQ(transport.rateChanges.front().second, 1.5);
        } else {
            EXPECT_TRUE(transport.rateChanges.empty()) << c.meanwhile;
        }
    }
}

TEST(ProgramResume, BufferThatWasNotPlayingStaysStopped)
{
    FakeTransport transport;
    transport.slot(Buffer::b) = {22, 0.0, 1.0};
    const ProgramBuffersRecord record = recordProgramBuffers(transport);
    resumeProgramAfterPanel(transport, record);
    EXPECT_TRUE(transport.rateChanges.empty());
}

}  // namespace
}  // namespace tv::project
