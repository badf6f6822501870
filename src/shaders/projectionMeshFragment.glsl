#version 330 core
// Mesh warp: the source picture (texture unit 0, row 0 at the top, like
// the coordinates) sampled bilinearly at the carried source position; the
// renderer binds a linear, clamp-to-edge sampler object of its own. The
// colour is written as it is (premultiplied in, premultiplied out).

uniform sampler2D source;

in vec2 sourceCoordinate;
out vec4 colour;

void main()
{
    colour = texture(source, sourceCoordinate);
}
