#version 440
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

// The level display's inputs of one frame; the onsets packed four floats to a vector.
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 size;
    float time;
    float level;
    float pulse;
    float aux;
    float flow;
    float onsetCount;
    vec4 onsets0;
    vec4 onsets1;
    vec4 onsets2;
    vec4 onsets3;
    vec4 onsets4;
    vec4 onsets5;
    vec4 onsets6;
    vec4 onsets7;
    vec4 onsets8;
};

float onset(int index) {
    vec4 lanes[9] = vec4[9](onsets0, onsets1, onsets2, onsets3, onsets4, onsets5, onsets6,
                             onsets7, onsets8);
    return lanes[index / 4][index % 4];
}

// Tide: layered swells that rise with the drive and run with the flow phase.
void main() {
    vec2 p = qt_TexCoord0;
    float glow = 0.0;
    for (int layer = 0; layer < 3; ++layer) {
        float f = float(layer);
        float height = 0.5 + (0.12 + 0.22 * level + 0.08 * pulse) *
                       sin(p.x * (5.0 + 2.0 * f) + flow * (0.9 + 0.3 * f) + time * 0.4 + f * 1.7);
        float band = exp(-abs(p.y - height) * (18.0 - 4.0 * aux));
        glow += band * (0.55 - 0.12 * f);
    }
    vec3 colour = mix(vec3(0.22, 0.45, 0.62), vec3(0.63, 0.82, 0.94), clamp(glow, 0.0, 1.0));
    float alpha = clamp(0.25 + glow * (0.6 + 0.4 * level), 0.0, 1.0);
    fragColor = vec4(colour * alpha, alpha) * qt_Opacity;
}
