// Affine and perspective transforms (after imageGraphPrelude):
// out(p) = input 0 sampled bilinearly at q = inverse (p, 1), q / q.z;
// clear where q.z <= 0 (p has no preimage in front of the horizon).
uniform mat3 inverseTransform;

void main()
{
    vec3 q = inverseTransform * vec3(planePoint(), 1.0);
    colour = q.z > 0.0 ? bilinearOf(input0, 0, q.xy / q.z) : vec4(0.0);
}
