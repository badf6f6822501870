#version 330 core
// DXT1, DXT5 and BC7 HAP textures: the GPU decodes the blocks when the texels
// are fetched. Texture row y is picture row y (top row first), as in the
// pixel buffer the target is read back into.
uniform sampler2D blocks;
out vec4 colour;

void main()
{
    colour = texelFetch(blocks, ivec2(gl_FragCoord.xy), 0);
}
