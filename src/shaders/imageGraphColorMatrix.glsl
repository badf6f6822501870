// Colour matrix (after imageGraphPrelude): out[k] = rows[k] . in + bias[k]
// on premultiplied RGBA, unclamped (`matrix` is uploaded transposed, so
// matrix * in takes the dot product with each row).
uniform mat4 matrix;
uniform vec4 bias;

void main()
{
    colour = matrix * texelOf(input0, 0, planePixel()) + bias;
}
