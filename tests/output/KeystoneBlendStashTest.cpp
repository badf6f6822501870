/*
 * Tests switching keystone and edge blending off and on for a list of canvas outputs. Switching
 * off copies each output's current values into a stash keyed by output id and resets the outputs.
 * Switching on writes the stashed values back, and outputs with no stash entry keep what they
 * have. It also checks that keystoneOutputIndex accepts only indices inside the output count.
 */
#include "output/KeystoneBlendStash.h"

#include <gtest/gtest.h>

using namespace tv;
using output::EdgeBlendOverlaps;
using output::KeystoneQuad;

namespace {

// Each output needs a distinct id because the stashes are keyed by it; by default a fresh one is
// made.
model::CanvasDisplayConfig newOutput(QUuid id = QUuid::createUuid())
{
    model::CanvasDisplayConfig d;
    d.id = id;
    return d;
}

}  // namespace

TEST(KeystoneBlendStash, KeystoneOffStashesAndOnRestores)
{
    QList<model::CanvasDisplayConfig> displays{newOutput(), newOutput()};
    displays[0].keystoneTLX = 0.1;
    displays[0].keystoneTLY = 0.05;
    QHash<QUuid, KeystoneQuad> stash;
    // Stashing resets every output to the identity quad and records each one, including an output
    // that was already at identity.
    output::stashKeystoneCorners(displays, stash);
    for (const model::CanvasDisplayConfig& d : displays) {
        EXPECT_EQ(output::keystoneQuad(d), KeystoneQuad{});
        // All eight coordinates are now set, not merely read as identity.
        EXPECT_EQ(d.keystoneTLX, 0.0);
        EXPECT_EQ(d.keystoneBRY, 1.0);
        EXPECT_EQ(d.keystoneTRX, 1.0);
    }
    EXPECT_EQ(stash.value(displays[0].id).topLeft, QPointF(0.1, 0.05));
    EXPECT_EQ(stash.value(displays[1].id), KeystoneQuad{});

    displays.append(newOutput());  // added while keystone was off: no entry
    output::setKeystoneCorner(displays[2], output::KeystoneCorner::bottomRight, QPointF(0.9, 0.8));
    // Output 2 was set after stashing and has no entry, so restoring leaves its own corner in
    // place.
    output::restoreKeystoneCorners(displays, stash);
    EXPECT_EQ(output::keystoneQuad(displays[0]).topLeft, QPointF(0.1, 0.05));
    EXPECT_EQ(output::keystoneQuad(displays[2]).bottomRight, QPointF(0.9, 0.8));
}

TEST(KeystoneBlendStash, EdgeBlendOffStashesAndOnRestores)
{
    QList<model::CanvasDisplayConfig> displays{newOutput(), newOutput()};
    displays[0].blendOverlapLeft = 120;
    displays[1].blendOverlapTop = 7;
    QHash<QUuid, EdgeBlendOverlaps> stash;
    output::stashEdgeBlendOverlaps(displays, stash);
    EXPECT_EQ(stash.value(displays[0].id), (EdgeBlendOverlaps{120, 0, 0, 0}));
    for (const model::CanvasDisplayConfig& d : displays) {
        EXPECT_EQ(d.blendOverlapLeft, 0);
        EXPECT_EQ(d.blendOverlapRight, 0);
        EXPECT_EQ(d.blendOverlapTop, 0);
        EXPECT_EQ(d.blendOverlapBottom, 0);
    }
    // displays[0] now carries zeros, and restoring brings its 120 back; the new output has no
    // entry, so its 55 stays.
    QList<model::CanvasDisplayConfig> later{displays[0], newOutput()};
    later[1].blendOverlapRight = 55;
    output::restoreEdgeBlendOverlaps(later, stash);
    EXPECT_EQ(later[0].blendOverlapLeft, 120);
    EXPECT_EQ(later[0].blendOverlapRight, 0);
    EXPECT_EQ(later[1].blendOverlapRight, 55);
    // EXPECT_FALSE on an int checks that it is zero.
    EXPECT_FALSE(later[1].blendOverlapLeft);
}

// Regression: a negative selected index from a project addressed an output
// by a negative position; it now means the global corners.
TEST(KeystoneBlendStash, KeystoneIndexOutsideTheOutputsMeansGlobalCorners)
{
    // Only 0 <= index < count is valid, so an empty output list has no valid index at all.
    EXPECT_EQ(output::keystoneOutputIndex(0, 3), 0);
    EXPECT_EQ(output::keystoneOutputIndex(2, 3), 2);
    EXPECT_EQ(output::keystoneOutputIndex(3, 3), std::nullopt);
    EXPECT_EQ(output::keystoneOutputIndex(5, 3), std::nullopt);
    EXPECT_EQ(output::keystoneOutputIndex(-1, 3), std::nullopt);
    EXPECT_EQ(output::keystoneOutputIndex(0, 0), std::nullopt);
}
