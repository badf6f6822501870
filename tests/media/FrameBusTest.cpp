// The frame bus's exchange of frames, without a GPU device: one latest frame
// per layer, handlers per layer and token, the flush counter. Needs no
// display.

#include "media/FrameBus.h"

#include "media/PixelBuffer.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <memory>
#include <unordered_set>
#include <vector>

namespace tv::media {
namespace {

// This makes a buffer and records a non-fatal failure when PixelBuffer::create gives nothing. The
// default is a 4 × 2 BGRA8 picture.
std::shared_ptr<PixelBuffer> buffer(int width = 4, int height = 2, PixelFormat format = PixelFormat::bgra8)
{
    auto made = PixelBuffer::create(width, height, format);
    EXPECT_TRUE(made);
    return made;
}

TEST(ProgramLayerID, EqualWhenSameCaseAndIndex)
{
    struct Case {
        ProgramLayerID a;
        ProgramLayerID b;
        bool equal;
    };
    // Each row pairs two identifiers with whether they must be equal. Equal pairs must also hash
    // alike, so a hash container treats them as one key.
    const Case cases[] = {
        {ProgramLayerID::programA(), ProgramLayerID::programA(), true},
        {ProgramLayerID::programA(), ProgramLayerID::programB(), false},
        {ProgramLayerID::independent(2), ProgramLayerID::independent(2), true},
        {ProgramLayerID::independent(2), ProgramLayerID::independent(3), false},
        {ProgramLayerID::independent(0), ProgramLayerID::programA(), false},
        {ProgramLayerID::masterCanvas(), ProgramLayerID::masterCanvas(), true},
        {ProgramLayerID::independent(-1), ProgramLayerID::independent(-1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.description().toStdString() + " vs " + c.b.description().toStdString());
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash());
        }
    }
    // Five mutually unequal identifiers must stay five separate keys in the set.
    const std::unordered_set<ProgramLayerID> keys{ProgramLayerID::programA(), ProgramLayerID::programB(),
                                                  ProgramLayerID::independent(1), ProgramLayerID::independent(2),
                                                  ProgramLayerID::masterCanvas()};
    EXPECT_EQ(keys.size(), 5u);
    EXPECT_EQ(ProgramLayerID::independent(7).outputIndex(), 7);
    EXPECT_EQ(ProgramLayerID::independent(7).description(), QStringLiteral("independent(7)"));
}

TEST(FrameBus, NeverPublishedKeyHasNoFrame)
{
    // A bus built from nullptr has no GPU device, yet it still exchanges frames.
    FrameBus bus(nullptr);
    bus.publish(ProgramLayerID::programA(), buffer(), 1.0);
    EXPECT_FALSE(bus.latestFrame(ProgramLayerID::programB()));
    EXPECT_FALSE(bus.latestFrame(ProgramLayerID::independent(1)));
    EXPECT_FALSE(bus.latestFrame(ProgramLayerID::masterCanvas()));
}

TEST(FrameBus, KeepsOnlyTheLatestFrameAndReleasesTheEarlierBuffer)
{
    FrameBus bus(nullptr);
    const ProgramLayerID key = ProgramLayerID::masterCanvas();
    auto first = buffer(8, 6);
    // The weak pointer watches the moved-in buffer without owning it. It expires only if the bus
    // drops that buffer when the second frame replaces it.
    std::weak_ptr<PixelBuffer> firstWatch = first;
    auto second = buffer(3, 5);
    bus.publish(key, std::move(first), 10.5);
    bus.publish(key, second, 10.75);
    EXPECT_TRUE(firstWatch.expired());

    const std::optional<MasterVideoFrame> frame = bus.latestFrame(key);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->pixelBuffer(), second);
    EXPECT_EQ(frame->timestamp(), 10.75);
    EXPECT_EQ(frame->width(), 3);
    EXPECT_EQ(frame->height(), 5);
    // Without a device there is no texture, and none can be made.
    EXPECT_EQ(frame->cvTexture(), nullptr);
    EXPECT_EQ(frame->texture(), nullptr);
    EXPECT_EQ(bus.makeTexture(second), nullptr);
    EXPECT_EQ(bus.texture(second), nullptr);
    EXPECT_EQ(bus.device(), nullptr);
    EXPECT_EQ(bus.commandQueue(), nullptr);
    EXPECT_EQ(bus.textureCache(), nullptr);
}

TEST(FrameBus, MissingBufferIsIgnored)
{
    // A buffer with a side below 1 cannot be made; a missing one stands for it.
    FrameBus bus(nullptr);
    const ProgramLayerID key = ProgramLayerID::programA();
    int calls = 0;
    bus.subscribe(key, QUuid::createUuid(), [&](const MasterVideoFrame&) { ++calls; });
    auto kept = buffer();
    bus.publish(key, kept, 1.0);
    // Publishing nullptr keeps the earlier frame, calls no handler and leaves the flush counter at
    // 1, which came from the single real publication.
    bus.publish(key, nullptr, 2.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bus.flushCounter(), 1);
    ASSERT_TRUE(bus.latestFrame(key));
    EXPECT_EQ(bus.latestFrame(key)->pixelBuffer(), kept);
    EXPECT_EQ(bus.latestFrame(key)->timestamp(), 1.0);
}

TEST(FrameBus, WithoutATextureCacheTheCounterKeepsRising)
{
    FrameBus bus(nullptr);
    const ProgramLayerID keys[] = {ProgramLayerID::programA(), ProgramLayerID::independent(4),
                                   ProgramLayerID::masterCanvas()};
    // Thirty-one publications go to key i % 3 for i from 0 to 30. Every one counts whatever its
    // key, giving 31.
    for (int i = 0; i < 31; ++i)
        bus.publish(keys[i % 3], buffer(), i);
    EXPECT_EQ(bus.flushCounter(), 31);
}

TEST(FrameBus, HandlersAreKeyedByLayerAndToken)
{
    FrameBus bus(nullptr);
    const ProgramLayerID a = ProgramLayerID::programA();
    const ProgramLayerID b = ProgramLayerID::programB();
    const QUuid token = QUuid::createUuid();
    std::vector<std::string> calls;
    bus.subscribe(a, token, [&](const MasterVideoFrame&) { calls.push_back("a first"); });
    // A second subscribe with the same layer and token replaces the first handler, so "a first" is
    // never recorded.
    bus.subscribe(a, token, [&](const MasterVideoFrame& frame) {
        calls.push_back("a second at " + std::to_string(frame.timestamp()));
    });
    bus.subscribe(b, token, [&](const MasterVideoFrame&) { calls.push_back("b"); });
    // Unsubscribing an unknown token or an unknown layer must change nothing.
    bus.unsubscribe(a, QUuid::createUuid());                        // token never registered
    bus.unsubscribe(ProgramLayerID::independent(9), token);        // key never registered

    bus.publish(a, buffer(), 2.0);
    // std::to_string prints a double with six decimals, hence "2.000000".
    EXPECT_EQ(calls, (std::vector<std::string>{"a second at 2.000000"}));

    bus.unsubscribe(a, token);
    // After the unsubscribe, publications on a reach nobody, while b's handler under the same
    // token still runs.
    bus.publish(a, buffer(), 3.0);
    bus.publish(b, buffer(), 4.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"a second at 2.000000", "b"}));
}

TEST(FrameBus, HandlersMayUseTheBusFromInsideTheirCall)
{
    FrameBus bus(nullptr);
    const ProgramLayerID canvas = ProgramLayerID::masterCanvas();
    const ProgramLayerID output = ProgramLayerID::independent(1);
    const QUuid token = QUuid::createUuid();
    const QUuid lateToken = QUuid::createUuid();
    std::optional<MasterVideoFrame> seenInside;
    int lateCalls = 0;
    // During its call, the handler reads, publishes and subscribes on the very bus that is calling
    // it.
    bus.subscribe(canvas, token, [&](const MasterVideoFrame& frame) {
        // The handler already sees the frame being published, so the bus stores it before calling
        // any handler.
        seenInside = bus.latestFrame(canvas);
        bus.publish(output, frame.pixelBuffer(), frame.timestamp());
        // Added during a publication: not called for it.
        bus.subscribe(canvas, lateToken, [&](const MasterVideoFrame&) { ++lateCalls; });
    });
    auto picture = buffer();
    bus.publish(canvas, picture, 5.0);
    ASSERT_TRUE(seenInside);
    EXPECT_EQ(seenInside->pixelBuffer(), picture);
    ASSERT_TRUE(bus.latestFrame(output));
    EXPECT_EQ(bus.latestFrame(output)->pixelBuffer(), picture);
    EXPECT_EQ(lateCalls, 0);
    // On this publication the late handler runs once, bringing the count to 1. The outer handler's
    // renewed subscribe under lateToken only replaces it.
    bus.publish(canvas, buffer(), 6.0);
    EXPECT_EQ(lateCalls, 1);
}

TEST(FrameBus, LatestFrameIsACopyThatOutlivesItsReplacement)
{
    FrameBus bus(nullptr);
    const ProgramLayerID key = ProgramLayerID::programB();
    auto first = buffer(2, 2, PixelFormat::rgba16f);
    bus.publish(key, first, 1.0);
    // The held frame shares ownership of the buffer. After the local pointer is reset and the bus
    // swaps frames, only this copy keeps the rgba16f buffer alive.
    const std::optional<MasterVideoFrame> held = bus.latestFrame(key);
    std::weak_ptr<PixelBuffer> watch = first;
    first.reset();
    bus.publish(key, buffer(), 2.0);
    ASSERT_TRUE(held);
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(held->pixelBuffer()->format(), PixelFormat::rgba16f);
}

TEST(FrameBus, SharedIsOneInstance)
{
    // shared() returns the same object on every call.
    EXPECT_EQ(&FrameBus::shared(), &FrameBus::shared());
}

}  // namespace
}  // namespace tv::media
