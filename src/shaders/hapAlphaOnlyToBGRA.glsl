#version 330 core
// HAP Alpha-only (BC4): the single channel in all four, as the CPU decoder
// writes it.
uniform sampler2D blocks;
out vec4 colour;

void main()
{
    colour = vec4(texelFetch(blocks, ivec2(gl_FragCoord.xy), 0).r);
}
