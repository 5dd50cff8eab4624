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

// Aurora: curtains of light that sway with the flow phase and brighten with the drive.
void main() {
    vec2 p = qt_TexCoord0;
    float curtain = 0.0;
    for (int fold = 0; fold < 4; ++fold) {
        float f = float(fold);
        float x = p.x + 0.08 * sin(p.y * 4.0 + flow * 0.6 + f * 2.3) + 0.05 * sin(time * 0.3 + f);
        curtain += pow(0.5 + 0.5 * sin(x * (9.0 + 3.0 * f) + f * 1.3 + aux * 2.0), 6.0);
    }
    curtain *= (1.0 - p.y) * (0.35 + 0.65 * level) + 0.1 * pulse;
    vec3 colour = mix(vec3(0.35, 0.85, 0.70), vec3(0.55, 0.36, 0.96), p.y + 0.2 * sin(time * 0.2));
    float alpha = clamp(0.2 + 0.55 * curtain, 0.0, 1.0);
    fragColor = vec4(colour * alpha, alpha) * qt_Opacity;
}
