// Gaussian blur, one direction (after imageGraphPrelude); the radius is
// the standard deviation sigma:
//   out(p) = sum over k = -reach...reach of exp(-k^2 / (2 sigma^2)) norm
//            x in(p + k direction)
// run along x, then along y; clear beyond the input. The weights come
// worked out (imageGraphBlurWeights): texel k + reach of `weights`.
uniform ivec2 direction;
uniform int reach;
uniform sampler2D weights;

void main()
{
    ivec2 p = planePixel();
    vec4 sum = vec4(0.0);
    for (int k = -reach; k <= reach; ++k)
        sum += texelFetch(weights, ivec2(k + reach, 0), 0).r * texelOf(input0, 0, p + k * direction);
    colour = sum;
}
