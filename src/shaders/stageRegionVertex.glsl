#version 330 core
// One output region: the unit square drawn as a four-vertex triangle strip
// (no vertex buffer; corners from gl_VertexID in the order (0, 0), (1, 0),
// (0, 1), (1, 1)), placed on the keystone quad by the homography. The
// square's corner (s, t) is also the output texture coordinate.
//
// Output coordinates run from the top-left corner (0, 0) to the
// bottom-right one (1, 1), y down; the render target's row 0 is the
// picture's top row, so y maps to clip space without a flip. The clip
// position is (X w, Y w, 0, w) with w = g s + h t + 1, which makes GL
// interpolate (s, t) perspective-correctly across the quad.

uniform float homography11;  // a
uniform float homography21;  // d
uniform float homography31;  // g
uniform float homography12;  // b
uniform float homography22;  // e
uniform float homography32;  // h
uniform float homography13;  // c
uniform float homography23;  // f

out vec2 outputCoordinate;

void main()
{
    vec2 st = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
    float w = homography31 * st.x + homography32 * st.y + 1.0;
    float xw = homography11 * st.x + homography12 * st.y + homography13;  // X w
    float yw = homography21 * st.x + homography22 * st.y + homography23;  // Y w
    // Clip x = 2 X - 1 and y = 2 Y - 1, times w.
    gl_Position = vec4(2.0 * xw - w, 2.0 * yw - w, 0.0, w);
    outputCoordinate = st;
}
