// Copy (after imageGraphPrelude): input 0 at the same pixel. Crops (whose
// pass covers only the pixels they keep) and the final write into a target
// run this.
void main()
{
    colour = texelOf(input0, 0, planePixel());
}
