// Rounded rectangle (after imageGraphPrelude): coverage = clamp(0.5 -
// signed distance from the pixel centre to the shape, 0, 1), the distance
// of a box of half size `inner` (the rectangle's half size less the corner
// radius) grown by the radius; out = colour x coverage.
uniform vec2 center;
uniform vec2 inner;
uniform float cornerRadius;
uniform vec4 fill;

void main()
{
    vec2 q = abs(planePoint() - center) - inner;
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - cornerRadius;
    colour = fill * clamp(0.5 - distance, 0.0, 1.0);
}
