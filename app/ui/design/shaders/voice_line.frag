#version 440
// The orb's voice line: a wave of `cycles` periods across the rectangle whose swing settles
// towards both ends, a bright core `lineWidth` thick in a soft glow, white over transparent.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float phase;
    float amplitude;
    float lineWidth;
    float brightness;
    float cycles;
    float settle;
};

const float PI = 3.14159265;

void main() {
    vec2 p = qt_TexCoord0 * size;
    float u = qt_TexCoord0.x;
    float envelope = pow(max(sin(PI * u), 0.0), 1.0 / max(settle, 0.01));
    float angle = 2.0 * PI * (cycles * u + phase);
    float y = 0.5 * size.y + amplitude * envelope * sin(angle);
    // Distance to the curve, corrected for its slope so a steep stretch is not drawn thinner.
    float slope = amplitude * envelope * 2.0 * PI * cycles / max(size.x, 1.0) * cos(angle);
    float d = abs(p.y - y) / sqrt(1.0 + slope * slope);
    float halfWidth = 0.5 * lineWidth;
    float core = 1.0 - smoothstep(halfWidth - 0.75, halfWidth + 0.75, d);
    float glow = 0.55 * exp(-(d * d) / (8.0 * lineWidth * lineWidth));
    // The ends fade out rather than stopping at the rectangle's edges.
    float ends = smoothstep(0.0, 0.1, u) * smoothstep(1.0, 0.9, u);
    float alpha = clamp(core + glow, 0.0, 1.0) * clamp(brightness, 0.0, 1.0) * ends;
    fragColor = vec4(alpha, alpha, alpha, alpha) * qt_Opacity;
}
