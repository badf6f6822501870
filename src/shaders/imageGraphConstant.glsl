// Constant colour (after imageGraphPrelude): premultiplied.
uniform vec4 constantColour;

void main()
{
    colour = constantColour;
}
