// Vignette (after imageGraphPrelude): the straight colour times
// 1 - intensity smoothstep(d), d = distance from the centre / radius,
// smoothstep(x) = x^2 (3 - 2x) on x clamped to 0...1; clamped to 0...1,
// alpha kept.
uniform vec2 center;
uniform float intensity;
uniform float radius;

void main()
{
    vec4 p = texelOf(input0, 0, planePixel());
    float d = clamp(length(planePoint() - center) / radius, 0.0, 1.0);
    float factor = 1.0 - intensity * d * d * (3.0 - 2.0 * d);
    colour = premultiply(unpremultiply(p) * factor, p.a);
}
