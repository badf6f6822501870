// Part of the HAP Q programs (included, never compiled alone): one texel of
// scaled YCoCg turned into RGB with the CPU decoder's arithmetic.
vec3 scaledYCoCgToRGB(vec4 texel)
{
    vec4 v = floor(texel * 255.0 + 0.5);
    float scale = v.b / 8.0 + 1.0;
    float co = (v.r - 128.0) / scale;
    float cg = (v.g - 128.0) / scale;
    vec3 rgb = vec3(v.a + co - cg, v.a + cg, v.a - co - cg);
    return floor(clamp(rgb, 0.0, 255.0)) / 255.0;
}
