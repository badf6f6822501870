#version 330 core
// HAP Q Alpha: scaled YCoCg colour as in hapQToBGRA, alpha from the BC4
// blocks alongside.
uniform sampler2D blocks;
uniform sampler2D alphaBlocks;
out vec4 colour;

#include "hapScaledYCoCg"

void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    colour = vec4(scaledYCoCgToRGB(texelFetch(blocks, texel, 0)), texelFetch(alphaBlocks, texel, 0).r);
}
