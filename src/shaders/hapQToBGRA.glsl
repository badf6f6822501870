#version 330 core
// HAP Q: scaled YCoCg in DXT5 blocks (luma in alpha, Co in red, Cg in green,
// the scale in blue), turned into RGB with the CPU decoder's arithmetic:
// 8-bit values, Co and Cg divided by (blue / 8 + 1), each channel clamped to
// 0...255 and truncated.
uniform sampler2D blocks;
out vec4 colour;

#include "hapScaledYCoCg"

void main()
{
    colour = vec4(scaledYCoCgToRGB(texelFetch(blocks, ivec2(gl_FragCoord.xy), 0)), 1.0);
}
