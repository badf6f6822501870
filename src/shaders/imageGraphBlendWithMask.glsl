// Blend with mask (after imageGraphPrelude): m = the mask's coverage (its
// alpha, clamped to 0...1; input 2), or 1 - that when inverted;
// out = image m + background (1 - m) (inputs 0 and 1).
uniform bool invertMask;

void main()
{
    ivec2 p = planePixel();
    float coverage = clamp(texelOf(input2, 2, p).a, 0.0, 1.0);
    float m = invertMask ? 1.0 - coverage : coverage;
    colour = mix(texelOf(input1, 1, p), texelOf(input0, 0, p), m);
}
