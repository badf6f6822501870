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
uniform ivec4 inputMap[3];
uniform ivec2 inputSize[3];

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

vec4 texelOf(sampler2D image, int slot, ivec2 pixel)
{
    ivec4 map = inputMap[slot];
    ivec2 texel = ivec2(pixel.x - map.x, map.z * (pixel.y - map.y));
    if (texel.x < 0 || texel.y < 0 || texel.x >= inputSize[slot].x || texel.y >= inputSize[slot].y)
        return vec4(0.0);
    return texelFetch(image, texel, 0);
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
