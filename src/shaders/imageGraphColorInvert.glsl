// Colour invert (after imageGraphPrelude): straight colour c becomes
// 1 - c, alpha kept.
void main()
{
    vec4 p = texelOf(input0, 0, planePixel());
    colour = premultiply(1.0 - clamp(unpremultiply(p), 0.0, 1.0), p.a);
}
