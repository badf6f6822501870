// Gaussian blur, one direction (after imageGraphPrelude); the radius is
// the standard deviation sigma:
//   out(p) = sum over k = -reach...reach of exp(-k^2 / (2 sigma^2)) norm
//            x in(p + k direction)
// run along x, then along y; clear beyond the input. The weights come
// worked out (imageGraphBlurWeights), weight k + reach of the block, four
// to an element; the block holds the widest blur's (GpuImageEvaluator).
uniform ivec2 direction;
uniform int reach;
layout(std140) uniform BlurWeights {
    vec4 blurWeights[376];
};

float weightOf(int index)
{
    return blurWeights[index >> 2][index & 3];
}

void main()
{
    ivec2 p = planePixel();
    vec4 sum = vec4(0.0);
    // When every tap of the pass lies on input 0's texture, read as it is
    // stored, the taps are fetched straight, with no test of each (the same
    // texels, so the same sums). A variant of its own: the rasteriser would
    // run the other loop too.
    if (isKnownInside(17)) {
        ivec4 map = inputMap[0];
        ivec2 texel = ivec2(p.x - map.x, map.z * (p.y - map.y));
        ivec2 tap = ivec2(direction.x, map.z * direction.y);
        for (int k = -reach; k <= reach; ++k)
            sum += weightOf(k + reach) * texelFetch(input0, texel + k * tap, 0);
    } else {
        for (int k = -reach; k <= reach; ++k)
            sum += weightOf(k + reach) * texelOf(input0, 0, p + k * direction);
    }
    colour = sum;
}
