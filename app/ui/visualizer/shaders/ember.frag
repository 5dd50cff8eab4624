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

// Embers: warm cores that flare where each syllable lands and cool as they age, over a slow
// churning glow whose heat follows the drive.
void main() {
    vec2 p = qt_TexCoord0;
    float aspect = size.x / max(size.y, 1.0);
    float churn = onset(0);
    float billow = onset(1);
    float base = 0.18 + 0.35 * level + 0.2 * billow;
    float swirl = 0.5 + 0.5 * sin(p.x * 6.0 + flow * 0.8 + sin(p.y * 5.0 + time * 0.7 + churn * 3.0));
    vec3 colour = mix(vec3(0.32, 0.10, 0.20), vec3(0.95, 0.45, 0.30), swirl * base);
    float heat = 0.0;
    int count = int(onsetCount);
    for (int i = 2; i + 3 < count && i < 34; i += 4) {
        vec2 centre = vec2(onset(i), onset(i + 1));
        float age = onset(i + 2);
        float amp = onset(i + 3);
        vec2 d = (p - centre) * vec2(aspect, 1.0);
        float radius = 0.12 + 0.25 * age;
        heat += amp * exp(-dot(d, d) / (radius * radius)) * (1.0 - age / 1.6);
    }
    colour += vec3(1.0, 0.62, 0.38) * heat * (0.8 + 0.6 * pulse);
    float alpha = clamp(0.35 + 0.5 * base + heat, 0.0, 1.0);
    fragColor = vec4(colour * alpha, alpha) * qt_Opacity;
}
