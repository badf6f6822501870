// Source-over (after imageGraphPrelude): out = s + b (1 - s.a), s the
// image (input 0), b the background (input 1).
void main()
{
    ivec2 p = planePixel();
    vec4 s = texelOf(input0, 0, p);
    vec4 b = texelOf(input1, 1, p);
    colour = s + b * (1.0 - s.a);
}
