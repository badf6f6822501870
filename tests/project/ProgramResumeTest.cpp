/*
 * Checks that recordProgramBuffers takes a snapshot of the program buffers before a panel opens,
 * and that resumeProgramAfterPanel then restarts a buffer at its recorded speed. It does this only
 * if the buffer was playing, is now stopped, still holds the same player, the engine is not frozen
 * and no transport command arrived in between. FakeTransport counts commands and records each rate
 * change.
 */
#include "CueAddFakes.h"

#include "project/ProgramResume.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace tv::project {
namespace {

using Buffer = ProgramTransport::Buffer;

using FakeTransport = test::FakeProgramTransport;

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
        // Player 11 is playing at 1.5, so a resume is expected to set the rate back to 1.5.
        transport.slot(Buffer::a) = {11, 1.5, 1.5};
        const ProgramBuffersRecord record = recordProgramBuffers(transport);
        // The change stands for whatever happened while the panel was open, between the snapshot
        // and the resume.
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
    // The rate was 0 when the snapshot was taken, so nothing is restarted.
    transport.slot(Buffer::b) = {22, 0.0, 1.0};
    const ProgramBuffersRecord record = recordProgramBuffers(transport);
    resumeProgramAfterPanel(transport, record);
    EXPECT_TRUE(transport.rateChanges.empty());
}

}  // namespace
}  // namespace tv::project
