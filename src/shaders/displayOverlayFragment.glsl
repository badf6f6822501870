#version 330 core
// Display output overlay: the grid and HUD image (texture unit 0, row 0 =
// the top, premultiplied) over the frame already drawn; the blend is
// source-over for premultiplied colour, so the alpha is kept.

uniform sampler2D overlay;

in vec2 pictureCoordinate;
out vec4 colour;

void main()
{
    colour = texture(overlay, pictureCoordinate);
}
