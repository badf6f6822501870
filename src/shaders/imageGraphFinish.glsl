// Tail of every image-graph pass (after the prelude and the pass's body,
// whose main() the prelude renamed passMain()). With a constant in input
// slot 3 the pass also does the source-over step that would have read its
// result: its value, clear outside ownRegion and rounded as its
// intermediate texture would have stored it, laid over that constant.
#undef main

uniform ivec4 ownRegion;

void main()
{
    passMain();
    if (inputMode(3) != 0) {
        ivec2 p = planePixel();
        vec4 stored = ((PLAIN_SUMS >> 3) & 1) != 0 ? truncatedToHalf(colour) : roundedToHalf(colour);
        vec4 own = isKnownInside(16) || isInside(ownRegion, p) ? stored : vec4(0.0);
        vec4 under = texelOf(input0, 3, p);
        colour = own + under * (1.0 - own.a);
    }
}
