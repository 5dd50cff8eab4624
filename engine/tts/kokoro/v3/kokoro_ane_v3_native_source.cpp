#include "engine/tts/kokoro/v3/kokoro_ane_v3_native_source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>

#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "platform/dsp/blas.h"
#include "platform/json/json.h"
#include "platform/json/json_arrays.h"

namespace corvane {
namespace {

constexpr float kTwoPi = 6.283185F;
constexpr float kUpsampleStep = 0.0033333334F;
constexpr float kSineAmplitude = 0.1F;
constexpr float kVoicedNoise = 0.003F;
constexpr float kUnvoicedNoise = 0.033333335F;
constexpr float kNoiseScale = 0.01F;
constexpr float kVoicedThreshold = 10.0F;
constexpr float kMagnitudeFloor = 1e-14F;
constexpr std::size_t kPadding = 10;
constexpr std::size_t kBasisValues = KokoroAneV3NativeSource::bins * 20;
constexpr std::size_t kColumnsPerBlock = 4096;
constexpr std::size_t kSamplesPerBlock = 3000;

bool allFinite(std::span<const float> values) {
  return std::all_of(values.begin(), values.end(),
                     [](float value) { return std::isfinite(value); });
}

platform::json::JsonError notTheObject(const std::string& what) {
  return {platform::json::JsonErrorKind::invalidJson, "native-source.json: " + what};
}

std::vector<float> floatList(const platform::json::JsonValue& object, const char* key) {
  const auto value = object[key];
  if (!value.isArray()) throw notTheObject(std::string("\"") + key + "\" is not a list");
  const auto numbers = platform::json::numberElements(value);
  if (!numbers) throw notTheObject(std::string("\"") + key + "\" holds a non-number");
  return std::vector<float>(numbers->begin(), numbers->end());
}

// Frame phases of one harmonic: the per-sample increment summed over a frame in single
// precision, averaged, accumulated in double precision and never wrapped.
void framePhases(std::span<const float> f0, int harmonic, std::span<float> phases) {
  double accumulated = 0.0;
  for (std::size_t k = 0; k < f0.size(); ++k) {
    const float increment = f0[k] * static_cast<float>(harmonic) /
                            static_cast<float>(KokoroAneV3NativeSource::sampleRate);
    float frameSum = 0.0F;
    for (int copy = 0; copy < KokoroAneV3NativeSource::samplesPerFrame; ++copy) {
      frameSum += increment;
    }
    accumulated += static_cast<double>(frameSum / 300.0F);
    phases[k] = static_cast<float>(accumulated) * kTwoPi * 300.0F;
  }
}

}  // namespace

KokoroAneV3NativeSource::KokoroAneV3NativeSource(Parameters parameters)
    : parameters_(std::move(parameters)) {
  const auto& p = parameters_;
  if (p.linearWeights.size() != harmonics || p.realBasis.size() != kBasisValues ||
      p.imagBasis.size() != kBasisValues || !allFinite(p.linearWeights) ||
      !std::isfinite(p.linearBias) || !allFinite(p.realBasis) || !allFinite(p.imagBasis)) {
    throw KokoroAneV3Error::invalidInput("Invalid native source parameters");
  }
}

KokoroAneV3NativeSource KokoroAneV3NativeSource::load(const std::filesystem::path& file) {
  const auto document = platform::json::JsonDocument::parseFile(file.string());
  const auto root = document.root();
  if (!root.isObject()) throw notTheObject("not a JSON object");
  Parameters parameters;
  parameters.linearWeights = floatList(root, "linear_weights");
  const auto bias = root["linear_bias"].asDouble();
  if (!bias) throw notTheObject("\"linear_bias\" is not a number");
  parameters.linearBias = static_cast<float>(*bias);
  parameters.realBasis = floatList(root, "real_basis");
  parameters.imagBasis = floatList(root, "imag_basis");
  return KokoroAneV3NativeSource(std::move(parameters));
}

std::vector<float> KokoroAneV3NativeSource::harmonicSource(std::span<const float> f0) const {
  const std::size_t n = f0.size();
  if (n < 1 || n > static_cast<std::size_t>(maxFrames) || !allFinite(f0)) {
    throw KokoroAneV3Error::invalidInput("Expected 1...4000 finite F0 frames");
  }
  const std::size_t total = n * samplesPerFrame;
  std::vector<float> framePhase(harmonics * n);
  for (int h = 1; h <= harmonics; ++h) {
    framePhases(f0, h, std::span<float>(framePhase).subspan((h - 1) * n, n));
  }
  // The samples are made a block at a time, every harmonic added to a block before the next
  // begins: each sample sees the same operations in the same order as over the whole buffer,
  // while the phases and sines stay in a small buffer warm in the cache.
  std::vector<float> out(total, parameters_.linearBias);
  std::array<float, kSamplesPerBlock> sine{};
  const auto lastFrame = static_cast<float>(n - 1);
  for (std::size_t first = 0; first < total; first += kSamplesPerBlock) {
    const std::size_t count = std::min(kSamplesPerBlock, total - first);
    for (int h = 1; h <= harmonics; ++h) {
      const float* phases = framePhase.data() + static_cast<std::size_t>(h - 1) * n;
      for (std::size_t s = 0; s < count; ++s) {
        float u = (static_cast<float>(first + s) + 0.5F) * kUpsampleStep - 0.5F;
        u = std::min(u, lastFrame);
        if (!(u >= 0.0F)) u = 0.0F;
        const auto i = static_cast<std::size_t>(u);
        const std::size_t j = std::min(i + 1, n - 1);
        const float f = u - static_cast<float>(i);
        sine[s] = std::sin(f * phases[j] + (1.0F - f) * phases[i]);
      }
      const float weight = parameters_.linearWeights[static_cast<std::size_t>(h - 1)];
      for (std::size_t s = 0; s < count; ++s) {
        const std::size_t k = (first + s) / samplesPerFrame;
        const float voiced = f0[k] > kVoicedThreshold ? 1.0F : 0.0F;
        const float noise =
            (kVoicedNoise * voiced + kUnvoicedNoise * (1.0F - voiced)) * kNoiseScale;
        out[first + s] = (sine[s] * kSineAmplitude * voiced + noise) * weight + out[first + s];
      }
    }
  }
  std::transform(out.begin(), out.end(), out.begin(), [](float x) { return std::tanh(x); });
  return out;
}

std::vector<float> KokoroAneV3NativeSource::sourceSpectrum(std::span<const float> waveform) const {
  const std::size_t count = waveform.size();
  if (count == 0 || !allFinite(waveform)) {
    throw KokoroAneV3Error::invalidInput("Expected finite nonempty waveform");
  }
  const std::size_t columns = count / hop + 1;
  std::vector<float> basis;
  basis.reserve(2 * kBasisValues);
  basis.insert(basis.end(), parameters_.realBasis.begin(), parameters_.realBasis.end());
  basis.insert(basis.end(), parameters_.imagBasis.begin(), parameters_.imagBasis.end());

  // The framing product runs over blocks of columns, so the frame matrix and the product stay
  // small and warm in the cache instead of spanning tens of megabytes for a long utterance.
  const std::size_t block = std::min(columns, kColumnsPerBlock);
  std::vector<float> frames(static_cast<std::size_t>(frameLength) * block);
  std::vector<float> product(2 * bins * block);
  std::vector<float> result(2 * bins * columns);
  for (std::size_t first = 0; first < columns; first += block) {
    const std::size_t width = std::min(block, columns - first);
    // Frame samples are read from the waveform itself: the padding repeats its first and last
    // sample, so a position before or past it reads that sample instead.
    for (std::size_t r = 0; r < static_cast<std::size_t>(frameLength); ++r) {
      for (std::size_t l = 0; l < width; ++l) {
        const std::size_t padded = r + hop * (first + l);
        const std::size_t at = padded < kPadding ? 0 : std::min(padded - kPadding, count - 1);
        frames[r * width + l] = waveform[at];
      }
    }
    platform::dsp::sgemm(platform::dsp::Transpose::no, platform::dsp::Transpose::no, 2 * bins,
                         width, frameLength, 1.0F, basis,
                         std::span<const float>(frames).first(frameLength * width), 0.0F,
                         std::span<float>(product).first(2 * bins * width));
    for (std::size_t b = 0; b < static_cast<std::size_t>(bins); ++b) {
      // The first and last bins of a real signal have no imaginary part, whatever the basis
      // holds.
      const bool realBin = b == 0 || b == static_cast<std::size_t>(bins - 1);
      for (std::size_t l = 0; l < width; ++l) {
        const float re = product[b * width + l];
        const float im = realBin ? 0.0F : product[(bins + b) * width + l];
        result[b * columns + first + l] = std::sqrt(re * re + im * im + kMagnitudeFloor);
        result[(bins + b) * columns + first + l] = std::atan2(im, re);
      }
    }
  }
  return result;
}

}  // namespace corvane
