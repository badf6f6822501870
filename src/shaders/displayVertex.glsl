#version 330 core
// Display output: the whole drawable as a four-vertex triangle strip made
// from gl_VertexID (no vertex buffer): corners (0, 0), (1, 0), (0, 1),
// (1, 1) of the picture, y down. The window's framebuffer has its origin
// at the bottom-left, so the picture's top (y = 0) goes to clip y = +1.

out vec2 pictureCoordinate;

void main()
{
    vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    pictureCoordinate = corner;
    gl_Position = vec4(corner.x * 2.0 - 1.0, 1.0 - corner.y * 2.0, 0.0, 1.0);
}
