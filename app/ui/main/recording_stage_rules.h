#pragma once

#include <QString>

#include <utility>

namespace sayl {

// The opacity of the glow behind the recording stage for a meter level (linear, full scale 1):
// 0.12 in silence, rising with loudness from -40 dB to -12 dB; the ember style glows less.
double stageGlowOpacity(float rms, bool emberStyle);

// Where a child goes in a stage area of height `height`: the top offset that puts its hero centre
// `heroCentre` (from its top) at `centre` of the height, never nearer the top than `topInset` and
// never past the bottom; a child taller than the area is top-aligned.
double stageChildTop(double height, double childHeight, double heroCentre, double centre,
                     double topInset);

// The elapsed-time readout: "mm:ss" (minutes unbounded) and ".t" (tenths), both truncated.
std::pair<QString, QString> durationDisplayTexts(double seconds);

}  // namespace sayl
