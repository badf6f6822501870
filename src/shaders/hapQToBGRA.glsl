#version 330 core
// HAP Q: scaled YCoCg in DXT5 blocks (luma in alpha, Co in red, Cg in green,
// the scale in blue), turned into RGB with the CPU decoder's arithmetic:
// 8-bit values, Co and Cg divided by (blue / 8 + 1), each channel clamped to
// 0...255 and truncated.
uniform sampler2D blocks;
out vec4 colour;

vec3 scaledYCoCgToRGB(vec4 texel)
{
    vec4 v = floor(texel * 255.0 + 0.5);
    float scale = v.b / 8.0 + 1.0;
    float co = (v.r - 128.0) / scale;
    float cg = (v.g - 128.0) / scale;
    vec3 rgb = vec3(v.a + co - cg, v.a + cg, v.a - co - cg);
    return floor(clamp(rgb, 0.0, 255.0)) / 255.0;
}

void main()
{
    colour = vec4(scaledYCoCgToRGB(texelFetch(blocks, ivec2(gl_FragCoord.xy), 0)), 1.0);
}
