// Blend modes (after imageGraphPrelude), image s (input 0) on background b
// (input 1), premultiplied.
// mode 0, addition: out = min(s + b, 1) per channel (W3C plus-lighter).
// modes 1 to 3: the W3C separable blend modes composited source-over, with
// straight colours Cs = s / s.a, Cb = b / b.a:
//   co = s.rgb (1 - b.a) + b.rgb (1 - s.a) + s.a b.a B(Cb, Cs)
//   ao = s.a + b.a - s.a b.a
// 1, screen:   B = Cb + Cs - Cb Cs
// 2, multiply: B = Cb Cs
// 3, overlay:  B = 2 Cs Cb when Cb <= 0.5, else 1 - 2 (1 - Cs)(1 - Cb)
uniform int mode;

float overlay(float cb, float cs)
{
    return cb <= 0.5 ? 2.0 * cs * cb : 1.0 - 2.0 * (1.0 - cs) * (1.0 - cb);
}

void main()
{
    ivec2 p = planePixel();
    vec4 s = texelOf(input0, 0, p);
    vec4 b = texelOf(input1, 1, p);
    if (mode == 0) {
        colour = min(s + b, vec4(1.0));
        return;
    }
    vec3 cs = unpremultiply(s);
    vec3 cb = unpremultiply(b);
    vec3 blended;
    if (mode == 1)
        blended = cb + cs - cb * cs;
    else if (mode == 2)
        blended = cb * cs;
    else
        blended = vec3(overlay(cb.r, cs.r), overlay(cb.g, cs.g), overlay(cb.b, cs.b));
    colour = vec4(s.rgb * (1.0 - b.a) + b.rgb * (1.0 - s.a) + s.a * b.a * blended, s.a + b.a - s.a * b.a);
}
