// MIDI timecode assembly: complete sequences only, clamping per rate, full
// frames, reset.

#include "MIDITestSupport.h"

#include "control/midi/MTCDecoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace tv::control::test {
namespace {

using model::LTCFrameRate;
using model::SMPTETimecode;

// Gathers every timecode the decoder's onFrame emits, so a test can check both the count and the
// values.
struct Decoded {
    MTCDecoder decoder;
    std::vector<SMPTETimecode> frames;
    Decoded()
    {
        decoder.onFrame = [this](const SMPTETimecode& timecode) { frames.push_back(timecode); };
    }
    void feed(const std::vector<quint8>& bytes)
    {
        for (quint8 b : bytes)
            decoder.processQuarterFrame(b);
    }
};

TEST(MTCDecoder, EmitsOncePerCompleteSequenceInOrder)
{
    struct Case {
        const char* name;
        std::vector<quint8> bytes;
        std::vector<SMPTETimecode> expected;
    };
    // Rate code 3 decodes as 30 fps.
    const auto forward = quarterFrames(1, 2, 3, 4, 3);
    // The last four pieces come first and then the full eight; the leading half cannot complete a
    // sequence, so only one frame is emitted.
    std::vector<quint8> fromFour(forward.begin() + 4, forward.end());
    fromFour.insert(fromFour.end(), forward.begin(), forward.end());
    // Piece 7 comes first and piece 0 last, so the pieces never complete in order.
    const std::vector<quint8> backwards(forward.rbegin(), forward.rend());
    std::vector<quint8> gap = forward;
    // Removing piece 3 breaks the order, so no frame comes out.
    gap.erase(gap.begin() + 3);
    const Case cases[] = {
        {"01:02:03:04 at 30", forward, {{1, 2, 3, 4, LTCFrameRate::fps30}}},
        {"starting at piece 4", fromFour, {{1, 2, 3, 4, LTCFrameRate::fps30}}},
        {"backwards", backwards, {}},
        {"a gap", gap, {}},
        {"frames 29 at 24", quarterFrames(0, 0, 0, 29, 0), {{0, 0, 0, 23, LTCFrameRate::fps24}}},
        {"hours 31", quarterFrames(31, 0, 0, 0, 1), {{23, 0, 0, 0, LTCFrameRate::fps25}}},
        {"frames 29 at 29.97", quarterFrames(0, 0, 0, 29, 2), {{0, 0, 0, 29, LTCFrameRate::fps2997}}},
    };
    for (const Case& c : cases) {
        Decoded d;
        std::size_t before = 0;
        for (std::size_t i = 0; i < c.bytes.size(); ++i) {
            d.decoder.processQuarterFrame(c.bytes[i]);
            // The piece number is in bits 4–6, and a frame may appear only after piece 7.
            if (((c.bytes[i] >> 4) & 7) != 7) {
                EXPECT_EQ(d.frames.size(), before) << c.name << ": emitted before piece 7";
            }
            before = d.frames.size();
        }
        EXPECT_EQ(d.frames, c.expected) << c.name;
    }
}

TEST(MTCDecoder, FullFrameEmitsAtOnceAndLeavesTheSequence)
{
    Decoded d;
    const auto bytes = quarterFrames(0, 0, 0, 0, 1);
    d.feed({bytes.begin(), bytes.begin() + 4});
    // A full frame emits at once, and the four pieces already received still combine with the last
    // four afterwards.
    d.decoder.processFullFrame(0x61, 2, 3, 4);
    ASSERT_EQ(d.frames.size(), 1u);
    EXPECT_EQ(d.frames[0], (SMPTETimecode{1, 2, 3, 4, LTCFrameRate::fps30}));
    d.feed({bytes.begin() + 4, bytes.end()});
    EXPECT_EQ(d.frames.size(), 2u) << "the quarter frames in progress went on";
}

TEST(MTCDecoder, ResetWaitsForPieceZero)
{
    Decoded d;
    const auto bytes = quarterFrames(0, 0, 1, 0, 1);
    d.feed({bytes.begin(), bytes.begin() + 1});
    // After a reset, pieces 1–7 alone emit nothing; a new sequence has to start again at piece 0.
    d.decoder.reset();
    d.feed({bytes.begin() + 1, bytes.end()});
    EXPECT_TRUE(d.frames.empty());
    d.feed(bytes);
    EXPECT_EQ(d.frames.size(), 1u);
}

}  // namespace
}  // namespace tv::control::test
