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

// Lumen: a point of light for each syllable that drifts from the right edge towards the left,
// fading and widening, over a faint band that breathes with the drive.
void main() {
    vec2 p = qt_TexCoord0;
    float aspect = size.x / max(size.y, 1.0);
    float light = (0.12 + 0.3 * level) * exp(-abs(p.y - 0.5) * 6.0);
    int count = int(onsetCount);
    for (int i = 0; i + 2 < count && i < 24; i += 3) {
        float position = onset(i);
        float intensity = onset(i + 1);
        float radius = onset(i + 2);
        vec2 d = (p - vec2(position, 0.5)) * vec2(aspect, 1.0);
        light += intensity * exp(-dot(d, d) / (radius * radius));
    }
    light += 0.1 * pulse * exp(-abs(p.x - 0.92) * 8.0);
    vec3 colour = mix(vec3(0.50, 0.55, 0.97), vec3(0.93, 0.95, 1.0), clamp(light, 0.0, 1.0));
    float alpha = clamp(light, 0.0, 1.0);
    fragColor = vec4(colour * alpha, alpha) * qt_Opacity;
}
