#version 330 core
// One output region, per pixel: the output texture coordinate (s, t) goes
// through the fit (scale and offset per axis), then the orientation (a
// turn about the centre of the fitted square; positive angles turn the
// picture clockwise as seen), then into the slice of the canvas (origin +
// coordinate x size). Coordinates outside the slice or the canvas show
// nothing. The canvas is premultiplied and sampled bilinearly; its row 0 is
// the picture's top row, like the output's.
//
// Edge blending weighs the picture near each edge with a blend zone by the
// curve of EdgeBlendCurve (src/compositor/EdgeBlendCurve.h; keep the two
// the same): x = distance from the edge / zone width,
//   x < 0.5: m (2x)^p, else 1 - (1 - m) (2 (1 - x))^p,
// then ^(1 / gamma), then lift + (1 - lift) weight.
//
// A software rasteriser runs both sides of every branch, so the blend
// curve (three pow each) is computed only as often as a pixel can need it:
// the program is compiled per pair of HORIZONTAL_ZONES and VERTICAL_ZONES
// (StageRegionProgram.h), each 0 (no zone on that axis: the weights are
// 1), 1 (a pixel lies in at most one of the axis's two zones: one curve) or
// 2 (the zones overlap: both curves, as written out). The products come
// out the same, bit for bit, as the four weights multiplied in the order
// left, right, top, bottom.
//
// The pass blends with (SRC_ALPHA, ONE_MINUS_SRC_ALPHA, ONE,
// ONE_MINUS_SRC_ALPHA) over a clear target: it multiplies the colour by
// the alpha written here. So this writes the canvas's colour
// unpremultiplied, and its alpha times the blend weight; the target then
// holds the premultiplied canvas sample times the weight.

uniform sampler2D canvas;

uniform float sliceOriginX;
uniform float sliceOriginY;
uniform float sliceWidth;
uniform float sliceHeight;
uniform float blendLeft;
uniform float blendRight;
uniform float blendTop;
uniform float blendBottom;
uniform float blendMidpoint;
uniform float blendLift;
uniform float blendGamma;
uniform float blendExponent;
uniform float fitScaleX;
uniform float fitOffsetX;
uniform float fitScaleY;
uniform float fitOffsetY;
uniform float orientationCos;
uniform float orientationSin;

in vec2 outputCoordinate;
out vec4 colour;

bool inUnitSquare(vec2 p)
{
    return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0;
}

float positiveOrOne(float value)
{
    // NaN and infinity fail the first test or the second.
    return (value > 0.0 && value < 3.0e38) ? value : 1.0;
}

float curve(float x)
{
    float position = clamp(x, 0.0, 1.0);
    float middle = clamp(blendMidpoint, 0.0, 1.0);
    float power = positiveOrOne(blendExponent);
    // One pow for both halves (either side's base, then its shape).
    bool lowerHalf = position < 0.5;
    float shaped = pow(lowerHalf ? 2.0 * position : 2.0 * (1.0 - position), power);
    float rise = lowerHalf ? middle * shaped : 1.0 - (1.0 - middle) * shaped;
    float encoded = pow(max(rise, 0.0), 1.0 / positiveOrOne(blendGamma));
    float lift = clamp(blendLift, 0.0, 1.0);
    return lift + (1.0 - lift) * encoded;
}

float edgeWeight(float distance, float width)
{
    // Beyond the zone the curve is 1.
    return width > 0.0 && distance < width ? curve(distance / width) : 1.0;
}

// The weight of one axis whose two zones never both hold a pixel: the
// curve of the zone the pixel is in, else 1 (the other factor is 1).
float axisWeight(float position, float lowWidth, float highWidth)
{
    float fromHigh = 1.0 - position;
    bool inLow = lowWidth > 0.0 && position < lowWidth;
    bool inHigh = highWidth > 0.0 && fromHigh < highWidth;
    return inLow || inHigh ? curve(inLow ? position / lowWidth : fromHigh / highWidth) : 1.0;
}

void main()
{
    vec2 st = outputCoordinate;
    vec2 fitted = st * vec2(fitScaleX, fitScaleY) + vec2(fitOffsetX, fitOffsetY);
    vec2 d = fitted - 0.5;
    // Sampling turned by -angle shows the picture turned by +angle; with y
    // down, a positive turn is clockwise.
    vec2 turned = vec2(orientationCos * d.x + orientationSin * d.y, -orientationSin * d.x + orientationCos * d.y) + 0.5;
    vec2 onCanvas = vec2(sliceOriginX, sliceOriginY) + turned * vec2(sliceWidth, sliceHeight);
    if (!inUnitSquare(turned) || !inUnitSquare(onCanvas)) {
        colour = vec4(0.0);
        return;
    }
    vec4 texel = texture(canvas, onCanvas);
#if HORIZONTAL_ZONES == 2
    float weight = edgeWeight(st.x, blendLeft) * edgeWeight(1.0 - st.x, blendRight);
#elif HORIZONTAL_ZONES == 1
    float weight = axisWeight(st.x, blendLeft, blendRight);
#else
    float weight = 1.0;
#endif
#if VERTICAL_ZONES == 2
    weight = weight * edgeWeight(st.y, blendTop) * edgeWeight(1.0 - st.y, blendBottom);
#elif VERTICAL_ZONES == 1
    weight = weight * axisWeight(st.y, blendTop, blendBottom);
#endif
    vec3 straight = texel.a > 0.0 ? texel.rgb / texel.a : vec3(0.0);
    colour = vec4(straight, texel.a * weight);
}
