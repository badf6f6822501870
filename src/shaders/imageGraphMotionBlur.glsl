// Motion blur (after imageGraphPrelude): the mean of `samples` bilinear
// samples evenly spaced on the line p + t direction, t from -radius to
// radius.
uniform vec2 direction;
uniform float radius;
uniform int samples;

void main()
{
    vec2 p = planePoint();
    float spacing = 2.0 * radius / float(samples - 1);
    float share = 1.0 / float(samples);
    vec4 sum = vec4(0.0);
    for (int k = 0; k < samples; ++k) {
        float t = -radius + spacing * float(k);
        sum += bilinearOf(input0, 0, p + t * direction) * share;
    }
    colour = sum;
}
