#pragma once

#include <filesystem>
#include <span>
#include <vector>

namespace corvane {

// The excitation the v3 source generator takes, computed on the CPU instead of by a model: nine
// sine harmonics of the F0 curve and a constant noise floor merged by a linear layer and a tanh,
// then the magnitudes and phases of a 20-sample short-time transform of that waveform.
// Deterministic and immutable: any number of calls may run at once.
class KokoroAneV3NativeSource {
 public:
  struct Parameters {
    std::vector<float> linearWeights;  // 9: harmonic h at h - 1
    float linearBias = 0.0F;
    std::vector<float> realBasis;  // 11 bins x 20 samples, bin after bin
    std::vector<float> imagBasis;

    bool operator==(const Parameters&) const = default;
  };

  static constexpr int sampleRate = 24000;
  static constexpr int samplesPerFrame = 300;
  static constexpr int maxFrames = 4000;
  static constexpr int harmonics = 9;
  static constexpr int bins = 11;
  static constexpr int frameLength = 20;
  static constexpr int hop = 5;

  // Throws KokoroAneV3Error invalidInput("Invalid native source parameters") for wrong lengths
  // or a non-finite value.
  explicit KokoroAneV3NativeSource(Parameters parameters);
  // "native-source.json". Throws platform::json::JsonError for a file that cannot be read or
  // is not the JSON object, and the constructor's error.
  static KokoroAneV3NativeSource load(const std::filesystem::path& file);

  const Parameters& parameters() const { return parameters_; }

  // 300 samples at 24 kHz per F0 frame. Throws invalidInput("Expected 1...4000 finite F0
  // frames").
  std::vector<float> harmonicSource(std::span<const float> f0) const;
  // 22 rows of floor(N / 5) + 1 values: the magnitudes of bins 0...10, then their phases.
  // Throws invalidInput("Expected finite nonempty waveform").
  std::vector<float> sourceSpectrum(std::span<const float> waveform) const;

 private:
  Parameters parameters_;
};

}  // namespace corvane
