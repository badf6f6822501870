// Colour cube (after imageGraphPrelude): the straight colour, clamped to
// 0...1, looked up trilinearly in the cube (entry (r, g, b) stands for
// (r, g, b) / (dimension - 1)); the entry is premultiplied RGBA and is
// multiplied by the source alpha.
uniform sampler3D cube;
uniform int dimension;

vec4 entry(ivec3 index)
{
    return texelFetch(cube, index, 0);
}

void main()
{
    vec4 p = texelOf(input0, 0, planePixel());
    if (!(p.a > 0.0)) {
        colour = vec4(0.0);
        return;
    }
    vec3 position = clamp(unpremultiply(p), 0.0, 1.0) * float(dimension - 1);
    ivec3 low = min(ivec3(position), ivec3(dimension - 2));
    vec3 t = position - vec3(low);
    vec4 nearBlue = mix(mix(entry(low), entry(low + ivec3(1, 0, 0)), t.r),
                        mix(entry(low + ivec3(0, 1, 0)), entry(low + ivec3(1, 1, 0)), t.r), t.g);
    vec4 farBlue = mix(mix(entry(low + ivec3(0, 0, 1)), entry(low + ivec3(1, 0, 1)), t.r),
                       mix(entry(low + ivec3(0, 1, 1)), entry(low + ivec3(1, 1, 1)), t.r), t.g);
    colour = mix(nearBlue, farBlue, t.b) * p.a;
}
