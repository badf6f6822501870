// Hue (after imageGraphPrelude): the straight colour turned about the grey
// axis, c' = rotation c (Rodrigues: cos I + (1 - cos) k k^T + sin [k]x,
// k = (1, 1, 1) / sqrt 3), clamped to 0...1, alpha kept.
uniform mat3 rotation;

void main()
{
    vec4 p = texelOf(input0, 0, planePixel());
    colour = premultiply(rotation * unpremultiply(p), p.a);
}
