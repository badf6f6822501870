// Gaussian blur, one direction (after imageGraphPrelude); the radius is
// the standard deviation sigma:
//   out(p) = sum over k = -reach...reach of exp(-k^2 / (2 sigma^2)) norm
//            x in(p + k direction)
// run along x, then along y; clear beyond the input.
uniform ivec2 direction;
uniform int reach;
uniform float twoSigmaSquared;
uniform float norm;

void main()
{
    ivec2 p = planePixel();
    vec4 sum = vec4(0.0);
    for (int k = -reach; k <= reach; ++k)
        sum += exp(-float(k * k) / twoSigmaSquared) * norm * texelOf(input0, 0, p + k * direction);
    colour = sum;
}
