#version 440
// One pass of the regular material's blur: a Gaussian along `texelStep` (one texel of `source`
// across, or down). The first pass (a negative `radius`) leaves the blurred copy as it is; the
// second cuts it to a rounded rectangle of `size` with corners of `radius` and lays `tint` over it.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 texelStep;
    // Where this item lies in `source`: offset (x, y) and extent (z, w), from 0 to 1.
    vec4 crop;
    vec2 size;
    float radius;
    // Premultiplied, as every colour reaches a shader.
    vec4 tint;
};
layout(binding = 1) uniform sampler2D source;

const int TAPS = 9;
const float SIGMA = 3.0;

void main() {
    vec2 uv = crop.xy + qt_TexCoord0 * crop.zw;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -TAPS; i <= TAPS; ++i) {
        float weight = exp(-float(i * i) / (2.0 * SIGMA * SIGMA));
        sum += weight * texture(source, uv + float(i) * texelStep);
        total += weight;
    }
    vec4 blurred = sum / total;
    if (radius < 0.0) {
        fragColor = blurred * qt_Opacity;
        return;
    }
    // Beyond the window's edge there is nothing to blur: the average is taken over what lies
    // inside, which is opaque, so the material is too.
    vec4 beneath = blurred.a > 0.0 ? vec4(blurred.rgb / blurred.a, 1.0) : vec4(0.0);
    vec4 tinted = tint + beneath * (1.0 - tint.a);
    vec2 middle = 0.5 * size;
    vec2 corner = abs(qt_TexCoord0 * size - middle) - (middle - vec2(radius));
    float outside = length(max(corner, 0.0)) + min(max(corner.x, corner.y), 0.0) - radius;
    float coverage = clamp(0.5 - outside, 0.0, 1.0);
    fragColor = tinted * coverage * qt_Opacity;
}
