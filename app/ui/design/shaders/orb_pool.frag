#version 440
// One colour pool of the orb's skin: `tint` (straight, not premultiplied) at the middle of the
// circle, fading through 55 % cover at 0.55 of the radius to nothing at its edge. The colour is a
// uniform, so a pool whose colour changes every frame makes no new texture.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 tint;
};

void main() {
    float d = 2.0 * length(qt_TexCoord0 - vec2(0.5));
    float cover = d < 0.55 ? mix(tint.a, 0.55, d / 0.55)
                           : mix(0.55, 0.0, clamp((d - 0.55) / 0.45, 0.0, 1.0));
    fragColor = vec4(tint.rgb, 1.0) * cover * qt_Opacity;
}
