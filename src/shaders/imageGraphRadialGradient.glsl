// Radial gradient (after imageGraphPrelude): t = (d - radius0) / (radius1
// - radius0) clamped to 0...1 (a step at radius0 when the radii are
// equal), d = distance from the centre; out = color0 + (color1 - color0) t,
// both premultiplied.
uniform vec2 center;
uniform float radius0;
uniform float radius1;
uniform vec4 color0;
uniform vec4 color1;

void main()
{
    float d = length(planePoint() - center);
    float span = radius1 - radius0;
    float t = span != 0.0 ? clamp((d - radius0) / span, 0.0, 1.0) : (d < radius0 ? 0.0 : 1.0);
    colour = color0 + (color1 - color0) * t;
}
