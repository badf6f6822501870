// Dissolve (after imageGraphPrelude): a linear mix,
// out = (1 - time) image + time target.
uniform float time;

void main()
{
    ivec2 p = planePixel();
    colour = mix(texelOf(input0, 0, p), texelOf(input1, 1, p), time);
}
