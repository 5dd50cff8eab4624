#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace corvane::ASRConstants {

inline constexpr int sampleRate = 16000;
inline constexpr double maxModelAudioSeconds = 15.0;
inline constexpr int maxModelSamples = 240000;
inline constexpr double minimumAudioSeconds = 0.3;
inline constexpr int melHopLength = 160;
inline constexpr int encoderSubsampling = 8;
inline constexpr int encoderHiddenSize = 1024;
inline constexpr int decoderHiddenSize = 640;
inline constexpr int samplesPerEncoderFrame = 1280;
inline constexpr double secondsPerEncoderFrame = 0.08;
inline constexpr std::string_view wordBoundaryPrefix = "\u2581";
inline constexpr std::array<int, 3> punctuationTokenIds{7883, 7956, 8020};

// ".", "?", "!", "。", "？", "！".
const std::set<std::string, std::less<>>& sentenceEndingPunctuation();

// ceil(samples / 1280).
int encoderFrameCount(int samples);
// trunc(sampleRate × 0.3).
int minimumSamples(int sampleRate);
// Ids whose piece, after one leading "▁" or space is dropped, is sentence-ending punctuation.
std::set<int> sentenceEndTokenIds(const std::map<int, std::string>& vocabulary);

}  // namespace corvane::ASRConstants
