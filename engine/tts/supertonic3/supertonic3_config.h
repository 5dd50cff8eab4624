#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The model configuration of "tts.json": what sizes the latent.
struct Supertonic3Config {
  struct AEConfig {
    int sampleRate = 44100;
    int baseChunkSize = 512;
    bool operator==(const AEConfig&) const = default;
  };
  struct TTLConfig {
    int chunkCompressFactor = 6;
    int latentDim = 24;
    bool operator==(const TTLConfig&) const = default;
  };

  AEConfig ae;
  TTLConfig ttl;

  bool operator==(const Supertonic3Config&) const = default;

  static const Supertonic3Config& defaults();

  // Throws platform::json::JsonError for text that is not JSON, and std::invalid_argument for
  // a document without its four members as positive integers. Other members are ignored.
  static Supertonic3Config decode(std::string_view json);
  std::string encode() const;
};

enum class Supertonic3Quantization { int8, int6, int4 };

namespace Supertonic3Quantizations {
std::span<const Supertonic3Quantization> allCases();
std::string_view rawValue(Supertonic3Quantization quantization);
std::optional<Supertonic3Quantization> fromRawValue(std::string_view text);
}  // namespace Supertonic3Quantizations

// Which vector-estimator model a caller asks for.
class Supertonic3VectorEstimator {
 public:
  enum class Kind { dynamic, aneBucketed, fp16Dynamic };

  static Supertonic3VectorEstimator dynamic(Supertonic3Quantization quantization) {
    return {Kind::dynamic, quantization};
  }
  static Supertonic3VectorEstimator aneBucketed(Supertonic3Quantization quantization) {
    return {Kind::aneBucketed, quantization};
  }
  static Supertonic3VectorEstimator fp16Dynamic() { return {Kind::fp16Dynamic, std::nullopt}; }
  static Supertonic3VectorEstimator defaultOption() {
    return aneBucketed(Supertonic3Quantization::int4);
  }

  Kind kind() const { return kind_; }
  // Present for the two quantized kinds.
  std::optional<Supertonic3Quantization> quantization() const { return quantization_; }

  // "dyn-int8", "ane-int4", or none for the half-precision model.
  std::optional<std::string> variantIdentifier() const;

  bool operator==(const Supertonic3VectorEstimator&) const = default;

 private:
  Supertonic3VectorEstimator(Kind kind, std::optional<Supertonic3Quantization> quantization)
      : kind_(kind), quantization_(quantization) {}

  Kind kind_;
  std::optional<Supertonic3Quantization> quantization_;
};

}  // namespace corvane
