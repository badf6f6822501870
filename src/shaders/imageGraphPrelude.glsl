#version 330 core
// Shared head of every image-graph pass (GpuImageEvaluator puts it before
// each imageGraph* fragment body). A pass computes premultiplied RGBA for
// the plane pixels of its viewport; plane pixel (i, j) is centred on
// (i + 0.5, j + 0.5), y up. Inputs are read with texelFetch only, so every
// sample (bilinear ones too) is worked out here exactly as the CPU
// evaluator does it, and whatever lies beyond an input's texture is clear.

// The window pixel of the viewport's first pixel, the plane pixel it shows,
// and whether window rows run up the plane (+1: intermediate textures) or
// down it (-1: the target, whose rows run top down like its buffer).
uniform ivec2 viewportOrigin;
uniform ivec2 pixelOrigin;
uniform int rowStep;

// Inputs 0 to 2: texel = (i - map.x, map.z (j - map.y)); map.z is -1 for a
// pixel buffer's texture (its row 0 is the top of the picture). A size of
// 0 x 0 is a clear input.
uniform sampler2D input0;
uniform sampler2D input1;
uniform sampler2D input2;
uniform ivec4 inputMap[4];
uniform ivec2 inputSize[4];

// How an input is read, for the steps the evaluator does not draw (see
// GpuImageEvaluator). INPUT_MODES (which the evaluator defines per program
// variant) gives three bits per slot:
// 0 the texture, as above;
// 1 the texture within inputRegion (clear elsewhere);
// 2 the same, rounded to half float as an intermediate texture would
//   have stored it;
// 3 inputColour within inputRegion;
// 4 to 7: the texture within inputBase (rounded with bit 1 of the mode),
//   laid over inputColour within underlayRegion, the sum rounded as the
//   source-over step would have stored it with bit 2, all within
//   inputRegion.
// Colours come rounded as the evaluator's steps would have stored them.
// Slot 3 is the constant a pass lays its own result over (see
// imageGraphFinish); mode 0 there: none. Regions are plane pixels (x0, y0,
// x1, y1), empty when x0 >= x1.
#ifndef INPUT_MODES
#define INPUT_MODES 0
#endif
// KNOWN_INSIDE (per variant too) names the tests the evaluator knows to
// hold at every pixel the pass draws and reads, which the pass then leaves
// out: bit 4 slot + 0 within inputRegion, + 1 within inputBase, + 2 within
// underlayRegion, + 3 within the texture; bit 16 within the finish's
// ownRegion; bit 17 every tap of a blur within input 0's texture, read as
// it is stored.
#ifndef KNOWN_INSIDE
#define KNOWN_INSIDE 0
#endif
// PLAIN_SUMS (per variant too): bit slot set when an underlaid input's sum
// (mode 6 or 7) is zero or of a size between 2^-14 and 65536 in every
// channel at every pixel (an 8-bit texture over a colour of zeros and
// ones), which truncatedToHalf then rounds as roundedToHalf would; bit 3
// when the pass's own value is such a value (imageGraphFinish).
#ifndef PLAIN_SUMS
#define PLAIN_SUMS 0
#endif
uniform vec4 inputColour[4];
uniform ivec4 inputRegion[4];
uniform ivec4 inputBase[4];
uniform ivec4 underlayRegion[4];

out vec4 colour;

// Sample points farther out than this read nothing.
const float kSampleLimit = 8388608.0;  // 2^23, as on the CPU

ivec2 planePixel()
{
    ivec2 offset = ivec2(gl_FragCoord.xy) - viewportOrigin;
    return ivec2(pixelOrigin.x + offset.x, pixelOrigin.y + rowStep * offset.y);
}

vec2 planePoint()
{
    return vec2(planePixel()) + 0.5;
}

bool isInside(ivec4 region, ivec2 pixel)
{
    return pixel.x >= region.x && pixel.y >= region.y && pixel.x < region.z && pixel.y < region.w;
}

// Called with literals only, as inputMode().
bool isKnownInside(int bit)
{
    return ((KNOWN_INSIDE >> bit) & 1) != 0;
}

// The value a half-float texture stores for v, as Mesa's software
// rasteriser stores it (GpuImageEvaluator folds steps only there): toward
// zero, 11 significant bits, steps of 2^-24 below 2^-14, infinite from
// 65536 on. Integer arithmetic on the bits: the rasteriser's own packing
// functions cost many times more.
vec4 roundedToHalf(vec4 v)
{
    uvec4 bits = floatBitsToUint(v);
    vec4 normal = uintBitsToFloat(bits & ~0x1FFFu);
    vec4 subnormal = trunc(v * 16777216.0) * (1.0 / 16777216.0);
    vec4 rounded = mix(normal, subnormal, lessThan(abs(v), vec4(6.103515625e-05)));
    vec4 infinite = uintBitsToFloat((bits & 0x80000000u) | 0x7F800000u);
    return mix(rounded, infinite, greaterThanEqual(abs(v), vec4(65536.0)));
}

// roundedToHalf for values that are zero or of a size between 2^-14 and
// 65536 in every channel, and for the texels of every texture a pass reads
// (8-bit ones, whose nonzero values are at least 1/255; half-float ones,
// which it leaves as they are, as does roundedToHalf).
vec4 truncatedToHalf(vec4 v)
{
    return uintBitsToFloat(floatBitsToUint(v) & ~0x1FFFu);
}

vec4 storedTexelOf(sampler2D image, int slot, ivec2 pixel)
{
    ivec4 map = inputMap[slot];
    ivec2 texel = ivec2(pixel.x - map.x, map.z * (pixel.y - map.y));
    if (!isKnownInside(4 * slot + 3) && (texel.x < 0 || texel.y < 0 || texel.x >= inputSize[slot].x || texel.y >= inputSize[slot].y))
        return vec4(0.0);
    return texelFetch(image, texel, 0);
}

// Every call names its slot with a literal, so the compiler keeps only the
// read of that slot's mode.
int inputMode(int slot)
{
    return (INPUT_MODES >> (3 * slot)) & 7;
}

vec4 texelOf(sampler2D image, int slot, ivec2 pixel)
{
    int mode = inputMode(slot);
    if (mode == 0)
        return storedTexelOf(image, slot, pixel);
    // Selects rather than early returns: the rasteriser runs every branch.
    bool shown = isKnownInside(4 * slot) || isInside(inputRegion[slot], pixel);
    if (mode == 3)
        return shown ? inputColour[slot] : vec4(0.0);
    vec4 value = storedTexelOf(image, slot, pixel);
    if (mode == 2)
        value = truncatedToHalf(value);
    if (mode < 4)
        return shown ? value : vec4(0.0);
    value = isKnownInside(4 * slot + 1) || isInside(inputBase[slot], pixel) ? value : vec4(0.0);
    if ((mode & 1) != 0)
        value = truncatedToHalf(value);
    vec4 under = isKnownInside(4 * slot + 2) || isInside(underlayRegion[slot], pixel) ? inputColour[slot] : vec4(0.0);
    value = value + under * (1.0 - value.a);
    if ((mode & 2) != 0)
        value = ((PLAIN_SUMS >> slot) & 1) != 0 ? truncatedToHalf(value) : roundedToHalf(value);
    return shown ? value : vec4(0.0);
}

// The four pixels around plane point q, mixed by q's position among their
// centres.
vec4 bilinearOf(sampler2D image, int slot, vec2 q)
{
    if (!(abs(q.x) < kSampleLimit && abs(q.y) < kSampleLimit))
        return vec4(0.0);
    vec2 f = q - 0.5;
    vec2 base = floor(f);
    vec2 t = f - base;
    ivec2 p = ivec2(base);
    vec4 lower = mix(texelOf(image, slot, p), texelOf(image, slot, p + ivec2(1, 0)), t.x);
    vec4 upper = mix(texelOf(image, slot, p + ivec2(0, 1)), texelOf(image, slot, p + ivec2(1, 1)), t.x);
    return mix(lower, upper, t.y);
}

// Straight colour; clear pixels have none.
vec3 unpremultiply(vec4 p)
{
    return p.a > 0.0 ? p.rgb / p.a : vec3(0.0);
}

vec4 premultiply(vec3 c, float alpha)
{
    return vec4(clamp(c, 0.0, 1.0) * alpha, alpha);
}

// The pass's own body is its passMain(); imageGraphFinish adds main().
#define main passMain
