#version 330 core
// Key matte of a picture for a downstream keyer: the source's alpha as an
// opaque grey. One fragment per output pixel, same size as the source;
// texture row y is picture row y in both.
uniform sampler2D source;
out vec4 colour;

void main()
{
    float alpha = clamp(texelFetch(source, ivec2(gl_FragCoord.xy), 0).a, 0.0, 1.0);
    colour = vec4(alpha, alpha, alpha, 1.0);
}
