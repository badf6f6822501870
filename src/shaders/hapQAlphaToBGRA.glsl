#version 330 core
// HAP Q Alpha: scaled YCoCg colour as in hapQToBGRA, alpha from the BC4
// blocks alongside.
uniform sampler2D blocks;
uniform sampler2D alphaBlocks;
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
    ivec2 texel = ivec2(gl_FragCoord.xy);
    colour = vec4(scaledYCoCgToRGB(texelFetch(blocks, texel, 0)), texelFetch(alphaBlocks, texel, 0).r);
}
