#version 330 core
// Display output: the frame (texture unit 0, row 0 = the top of the
// picture, premultiplied) over the whole drawable. The window is opaque:
// the premultiplied colour is the picture over black.

uniform sampler2D picture;

in vec2 pictureCoordinate;
out vec4 colour;

void main()
{
    colour = vec4(texture(picture, pictureCoordinate).rgb, 1.0);
}
