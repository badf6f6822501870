/*
 * Checks that an SDI output sink runs each rendered slice through the key/fill splitter only when
 * the bound output's signal type asks for key or fill. For any other signal type it hands on the
 * renderer's own buffer. Each test builds a GPU-backed KeyFillProcessor, wires it into a
 * DeckLinkOutputSink through SplitRig, binds output 0 with a signal type, pushes a slice to the
 * scripted renderer and renders once. Split results are compared pixel for pixel with
 * keyFillReference. A splitter whose pass fails must leave the unsplit slice to go out.
 */
#include "devices/sdi/DeckLinkOutputSink.h"
#include "devices/KeyFillProcessor.h"
#include "devices/KeyFillReference.h"
#include "media/GpuTestDevice.h"
#include "platform/GpuContext.h"
#include "platform/SerialQueue.h"
#include "PixelAt.h"
#include "SinkTestDoubles.h"
#include "support/IsolatedErrorManager.h"

#include <gtest/gtest.h>

#include <future>

using namespace tv;
using devices::KeyFillProcessor;
using devices::SliceOutputSink;

namespace {

// A slice with alpha rising across and colour under it (premultiplied).
std::shared_ptr<media::PixelBuffer> translucentSlice()
{
    // 8 by 4 so every alpha fits in a byte: the largest, at x 7 and y 3, is 30*7 + 10*3 = 240.
    auto buffer = media::PixelBuffer::create(8, 4, media::PixelFormat::bgra8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            std::uint8_t* p = buffer->row(y) + x * 4;
            const int alpha = 30 * x + 10 * y;
            // Blue, green and red are a quarter, a half and all of alpha, so no colour exceeds
            // alpha and the pixel stays valid premultiplied; at x 2, y 1 alpha is 70, giving 17,
            // 35, 70, 70.
            p[0] = std::uint8_t(alpha / 4);
            p[1] = std::uint8_t(alpha / 2);
            p[2] = std::uint8_t(alpha);
            p[3] = std::uint8_t(alpha);
        }
    buffer->markModified();
    return buffer;
}

bool samePixels(const media::PixelBuffer& a, const media::PixelBuffer& b)
{
    // Zero tolerance, so a channel differing at all fails; the walk covers a's width and height
    // and reads b at the same places.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!test::pixelAt(a, x, y).near(test::pixelAt(b, x, y), 0.0))
                return false;
    return true;
}

struct SplitRig {
    test::ScriptedRegionRenderer renderer;
    std::shared_ptr<test::FakeRouting> routing = std::make_shared<test::FakeRouting>();
    std::shared_ptr<test::RecordingReceiver> receiver = std::make_shared<test::RecordingReceiver>();
    test::IsolatedErrorManager errors;
    model::CanvasDisplayConfig display = test::output(QStringLiteral("SDI"));

    std::shared_ptr<devices::DeckLinkOutputSink> sink(KeyFillProcessor& splitter)
    {
        // The gate always opens and no tick source is given, so a render happens only when a test
        // calls render directly.
        SliceOutputSink::Dependencies d;
        d.gate = [] { return true; };
        d.regionRenderer = &renderer;
        d.splitter = &splitter;
        d.receiver = receiver;
        d.errorManager = &errors.manager();
        auto made = devices::DeckLinkOutputSink::create(std::move(d));
        made->attachRouting(routing);
        return made;
    }

    // The one output, with the signal type given.
    void bind(std::optional<QString> signalType)
    {
        display.signalType = std::move(signalType);
        output::OutputRoutingSnapshot snapshot;
        snapshot.canvasDisplays = {display};
        // Only the SDI index is set, since the sink under test is the DeckLink one.
        snapshot.deckLinkBoundOutputIndex = 0;
        routing->set(snapshot);
    }
};

std::shared_ptr<media::PixelBuffer> renderOutputSinkSplitOnce(SliceOutputSink& sink)
{
    std::promise<std::shared_ptr<media::PixelBuffer>> delivered;
    auto result = delivered.get_future();
    sink.render(test::canvasFrame(), [&](std::shared_ptr<media::PixelBuffer> slice) { delivered.set_value(slice); });
    // The GPU pass may be slow, so the wait is long, but a timeout returns null for ASSERT_TRUE to
    // report instead of hanging the test.
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return nullptr;
    std::shared_ptr<media::PixelBuffer> slice = result.get();
    // Draining the sink's queue lets the render task finish before the next row rebinds the
    // routing.
    sink.queue().sync([] {});
    return slice;
}

}  // namespace

TEST(OutputSinkSplit, KeyAndFillOutputsDeliverTheSplitOthersTheSliceItself)
{
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedTestDevice();
    if (!device)
        GTEST_SKIP() << "no GPU device (no display)";
    // The sink keeps a pointer to this stack object, so it is declared before the sink and
    // therefore destroyed after it.
    KeyFillProcessor splitter(device);
    SplitRig rig;
    const auto sink = rig.sink(splitter);
    const auto source = translucentSlice();

    struct Row {
        std::optional<QString> signalType;
        std::optional<KeyFillProcessor::Split> split;
    };
    // Only "key" and "fill" select a split; "color", no signal type and "alpha" all deliver the
    // very buffer that was pushed, which EXPECT_EQ checks by pointer.
    for (const Row& row : {Row{QStringLiteral("key"), KeyFillProcessor::Split::key},
                           Row{QStringLiteral("fill"), KeyFillProcessor::Split::fill},
                           Row{QStringLiteral("color"), std::nullopt}, Row{std::nullopt, std::nullopt},
                           Row{QStringLiteral("alpha"), std::nullopt}}) {
        const std::string what = row.signalType ? row.signalType->toStdString() : "absent";
        rig.bind(row.signalType);
        rig.renderer.push(source);
        const auto delivered = renderOutputSinkSplitOnce(*sink);
        ASSERT_TRUE(delivered) << what;
        if (!row.split) {
            EXPECT_EQ(delivered, source) << what;
            continue;
        }
        // A split result is a new buffer, never the source itself.
        EXPECT_NE(delivered, source) << what;
        EXPECT_TRUE(samePixels(*delivered, *devices::keyFillReference(*source, *row.split))) << what;
    }
    // A failed cut re-sends the last good slice, split again.
    rig.bind(QStringLiteral("key"));
    // Nothing is pushed, so the renderer has no slice to answer with; the last good slice is
    // source from the "alpha" row, and with the output now "key" it is split before it goes out.
    const auto again = renderOutputSinkSplitOnce(*sink);
    ASSERT_TRUE(again);
    EXPECT_TRUE(samePixels(*again, *devices::keyFillReference(*source, KeyFillProcessor::Split::key)));
}

// Regression: a failed split pass handed on a buffer of undefined contents;
// the sink now sends the unsplit slice.
TEST(OutputSinkSplit, FailedSplitDeliversTheUnsplitSlice)
{
    const std::shared_ptr<platform::GpuDevice> device = test::gpu::sharedTestDevice();
    if (!device)
        GTEST_SKIP() << "no GPU device (no display)";
    devices::KeyFillOptions options;
    // This afterDraw hook is the only change from the first test's splitter, so the GL call it
    // makes after the draw is what fails the split pass here.
    options.afterDraw = [](platform::GpuContext& context) { context.gl.glEnable(0x7FFF); };
    KeyFillProcessor splitter(device, options);
    SplitRig rig;
    const auto sink = rig.sink(splitter);
    rig.bind(QStringLiteral("fill"));
    const auto source = translucentSlice();
    rig.renderer.push(source);
    // Compared by pointer: what goes out is the pushed buffer itself, not a copy.
    EXPECT_EQ(renderOutputSinkSplitOnce(*sink), source);
}
