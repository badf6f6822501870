// Clamp to extent (after imageGraphPrelude): input 0 at the nearest pixel
// of its extent, edge = (x0, y0, x1, y1) of the extent's pixels.
uniform ivec4 edge;

void main()
{
    colour = texelOf(input0, 0, clamp(planePixel(), edge.xy, edge.zw - 1));
}
