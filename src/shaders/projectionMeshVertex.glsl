#version 330 core
// Mesh warp: one vertex of the warp mesh's triangles. `position` is where
// the vertex lands on the output and `texCoord` the source position it
// carries, both normalised with (0, 0) at the top-left and (1, 1) at the
// bottom-right, y down. The render target's row 0 is the picture's top
// row, so y maps to clip space without a flip.

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;

out vec2 sourceCoordinate;

void main()
{
    sourceCoordinate = texCoord;
    gl_Position = vec4(position * 2.0 - 1.0, 0.0, 1.0);
}
