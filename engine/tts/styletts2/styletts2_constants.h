#pragma once

#include <array>

namespace corvane::StyleTTS2Constants {

inline constexpr int sampleRate = 24000;
inline constexpr int hopSize = 300;
inline constexpr int tailTrimSamples = 50;
inline constexpr int defaultTokenLength = 57;
inline constexpr std::array<int, 3> tokenBuckets{64, 128, 256};
// The largest bucket less the place of the leading pad token.
inline constexpr int maxTokenLength = tokenBuckets.back() - 1;
// The reference mel's filterbank is laid out for 16 kHz although the audio is at 24 kHz: the
// reference encoder was trained on that mel.
inline constexpr int melSampleRate = 16000;
inline constexpr int melNFFT = 2048;
inline constexpr int melWinLength = 1200;
inline constexpr int melHopLength = 300;
inline constexpr int nMels = 80;
inline constexpr float melLogEps = 1e-5F;
inline constexpr float melMean = -4.0F;
inline constexpr float melStd = 4.0F;
inline constexpr int diffusionSteps = 5;
inline constexpr double sigmaMin = 0.0001;
inline constexpr double sigmaMax = 3.0;
inline constexpr double rho = 9.0;
inline constexpr float defaultAlpha = 0.3F;
inline constexpr float defaultBeta = 0.7F;
inline constexpr int styleDim = 256;
inline constexpr int styleHalfDim = 128;
inline constexpr int embeddingScale = 1;

}  // namespace corvane::StyleTTS2Constants
