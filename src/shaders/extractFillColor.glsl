#version 330 core
// Fill of a picture for a downstream keyer: the source's colour as stored
// (premultiplied by its alpha, as our buffers are), made opaque. One
// fragment per output pixel, same size as the source.
uniform sampler2D source;
out vec4 colour;

void main()
{
    colour = vec4(texelFetch(source, ivec2(gl_FragCoord.xy), 0).rgb, 1.0);
}
