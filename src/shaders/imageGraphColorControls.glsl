// Colour controls (after imageGraphPrelude), on the straight colour c,
// alpha kept:
//   c = luma + (c - luma) saturation, luma = Rec. 709 weights . c
//   c = c + brightness
//   c = (c - 0.5) contrast + 0.5
// then clamped to 0...1 and premultiplied again.
uniform float brightness;
uniform float contrast;
uniform float saturation;

const vec3 kRec709Luma = vec3(0.2126, 0.7152, 0.0722);

void main()
{
    vec4 p = texelOf(input0, 0, planePixel());
    vec3 c = unpremultiply(p);
    float luma = dot(kRec709Luma, c);
    c = luma + (c - luma) * saturation;
    c = c + brightness;
    c = (c - 0.5) * contrast + 0.5;
    colour = premultiply(c, p.a);
}
