// Temperature and tint (after imageGraphPrelude): the straight colour
// decoded to linear light (sRGB), multiplied by the white-balance gains
// (white(neutral) / white(target), luma 1), encoded again and clamped.
uniform vec3 gains;

float toLinear(float c)
{
    return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

float toEncoded(float c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

void main()
{
    vec4 p = texelOf(input0, 0, planePixel());
    vec3 c = clamp(unpremultiply(p), 0.0, 1.0);
    vec3 balanced = clamp(vec3(toLinear(c.r), toLinear(c.g), toLinear(c.b)) * gains, 0.0, 1.0);
    colour = premultiply(vec3(toEncoded(balanced.r), toEncoded(balanced.g), toEncoded(balanced.b)), p.a);
}
