#version 330 core
// The weights of a Gaussian blur (see imageGraphGaussianBlur), one per
// window pixel of a row: pixel x holds the weight of tap k = x - reach,
// exp(-k^2 / (2 sigma^2)) norm, worked out as the blur's passes once did
// for every pixel and tap, so their sums do not change by a bit.
uniform int reach;
uniform float twoSigmaSquared;
uniform float norm;

out vec4 colour;

void main()
{
    int k = int(gl_FragCoord.x) - reach;
    colour = vec4(exp(-float(k * k) / twoSigmaSquared) * norm);
}
