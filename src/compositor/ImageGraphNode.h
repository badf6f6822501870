#pragma once
// The nodes of an image graph (see ImageGraph.h): one payload struct per
// kind of node, each holding its inputs and settings as given (already
// checked and made safe by ImageGraph's factories), and the node itself:
// the payload plus the extent that the factory worked out. Nodes are
// immutable and shared between graphs and threads through
// std::shared_ptr<const Node>. Evaluators visit the payload.
//
// Colours are premultiplied RGBA in the sRGB-encoded working space; points
// and rectangles are in the graph's plane, y up, in output pixels.

#include "compositor/AffineTransform.h"
#include "compositor/ImageRect.h"
#include "compositor/PerspectiveTransform.h"

#include <QByteArray>

#include <array>
#include <memory>
#include <variant>

namespace tv::media {
class PixelBuffer;
}

namespace tv::compositor::graph {

struct Node;
using NodePtr = std::shared_ptr<const Node>;

// Premultiplied RGBA.
using Rgba = std::array<float, 4>;

// ---- structure ----
struct Empty {};
// A pixel buffer's picture with its lower-left corner at the origin. The
// buffer's first row is the top of the picture.
struct Source {
    std::shared_ptr<media::PixelBuffer> buffer;
};
// The same colour everywhere (infinite extent).
struct ConstantColor {
    Rgba color{};
};
struct Crop {
    NodePtr input;
    ImageRect rect;
};
struct AffineWarp {
    NodePtr input;
    AffineTransform transform;
    AffineTransform inverse;
};
struct PerspectiveWarp {
    NodePtr input;
    PerspectiveTransform transform;
    PerspectiveTransform inverse;
};
// The input's edge pixels repeated outward without end.
struct ClampToExtent {
    NodePtr input;
};
struct SourceOver {
    NodePtr image;
    NodePtr background;
};

// ---- filters, one per Filter case ----
struct Dissolve {
    NodePtr image;
    NodePtr target;
    float time = 0;  // 0...1
};
struct ColorControls {
    NodePtr input;
    float brightness = 0;
    float contrast = 1;
    float saturation = 1;
};
struct ColorMatrix {
    NodePtr input;
    // Output channel k = dot(rows[k], input) + bias[k], on premultiplied RGBA.
    std::array<Rgba, 4> rows{};
    Rgba bias{};
};
struct AdditionCompositing {
    NodePtr image;
    NodePtr background;
};
struct ScreenBlend {
    NodePtr image;
    NodePtr background;
};
struct MultiplyBlend {
    NodePtr image;
    NodePtr background;
};
struct OverlayBlend {
    NodePtr image;
    NodePtr background;
};
struct HueAdjust {
    NodePtr input;
    float angle = 0;  // radians
};
// White points as (temperature in kelvin, tint).
struct TemperatureAndTint {
    NodePtr input;
    std::array<float, 2> neutral{6500, 0};
    std::array<float, 2> targetNeutral{6500, 0};
};
struct GaussianBlur {
    NodePtr input;
    float sigma = 0;  // pixels; the Gaussian's radius is its standard deviation
    int kernelRadius = 0;  // taps on each side: ceil(3 sigma)
};
struct Vignette {
    NodePtr input;
    ImagePoint center;
    float intensity = 0;
    float radius = 1;  // pixels
};
struct MotionBlur {
    NodePtr input;
    float radius = 0;  // pixels on each side of a point
    float angle = 0;   // radians, anticlockwise from +x
    int samples = 1;   // odd
};
struct RadialGradient {
    ImagePoint center;
    float radius0 = 0;
    float radius1 = 0;
    Rgba color0{};
    Rgba color1{};
};
struct RoundedRectangle {
    ImageRect rect;
    float radius = 0;  // clamped to half the shorter side
    Rgba color{};
};
struct ColorInvert {
    NodePtr input;
};
struct BlendWithMask {
    NodePtr image;
    NodePtr background;
    NodePtr mask;
    bool invertMask = false;
};
struct ColorCube {
    NodePtr input;
    int dimension = 0;
    // dimension^3 entries of four floats (premultiplied RGBA), red index
    // fastest, then green, then blue. Implicitly shared, never changed.
    QByteArray entries;
};

using Operation = std::variant<Empty, Source, ConstantColor, Crop, AffineWarp, PerspectiveWarp, ClampToExtent,
                               SourceOver, Dissolve, ColorControls, ColorMatrix, AdditionCompositing, ScreenBlend,
                               MultiplyBlend, OverlayBlend, HueAdjust, TemperatureAndTint, GaussianBlur, Vignette,
                               MotionBlur, RadialGradient, RoundedRectangle, ColorInvert, BlendWithMask, ColorCube>;

struct Node {
    Operation operation;
    // Where the node can show anything; every pixel whose centre lies
    // outside is clear.
    ImageRect extent;
};

}  // namespace tv::compositor::graph
