// Graphs are rebuilt every frame: a graph made after the last one was
// dropped takes the same node blocks instead of new ones, and every empty
// image shares one node.

#include "compositor/ImageGraph.h"

#include "TestPictures.h"

#include <gtest/gtest.h>

#include <set>

namespace tv::compositor {
namespace {

using test::pictures::kRed;

// The single-output frame's shape: a source placed over cropped black,
// cropped, with colour controls.
ImageGraph frame(const std::shared_ptr<media::PixelBuffer>& source)
{
    const ImageRect bounds = ImageRect::make(0, 0, 4, 6);
    const ImageGraph black = ImageGraph::constantColor({0, 0, 0, 1}).cropped(bounds);
    return ImageGraph::fromPixelBuffer(source)
        .transformed(AffineTransform::scale(0.5, 0.5))
        .composited(black)
        .cropped(bounds)
        .colorControls(0.1, 1.1, 0.9);
}

// The addresses of every node under `root`.
void collect(const graph::Node& node, std::set<const graph::Node*>& into)
{
    into.insert(&node);
    std::visit(
        [&into](const auto& operation) {
            if constexpr (requires { operation.input; })
                collect(*operation.input, into);
            if constexpr (requires { operation.image; })
                collect(*operation.image, into);
            if constexpr (requires { operation.background; })
                collect(*operation.background, into);
        },
        node.operation);
}

TEST(ImageGraphNodes, AGraphRebuiltAfterTheLastWasDroppedReusesItsNodeBlocks)
{
    const auto source = test::pictures::picture({{kRed, kRed}, {kRed, kRed}});
    std::set<const graph::Node*> first;
    {
        const ImageGraph previous = frame(source);
        collect(previous.node(), first);
    }
    ASSERT_EQ(first.size(), 6U);
    const ImageGraph next = frame(source);
    std::set<const graph::Node*> second;
    collect(next.node(), second);
    EXPECT_EQ(second, first) << "a steady frame's graph takes no new node blocks";
    EXPECT_EQ(next.extent(), ImageRect::make(0, 0, 4, 6)) << "the reused nodes hold this graph's own values";
}

TEST(ImageGraphNodes, EmptyImagesShareOneNode)
{
    EXPECT_EQ(&ImageGraph().node(), &ImageGraph().node());
    EXPECT_EQ(&ImageGraph::fromPixelBuffer(nullptr).node(), &ImageGraph().node());
    EXPECT_TRUE(ImageGraph().isEmpty());
}

}  // namespace
}  // namespace tv::compositor
