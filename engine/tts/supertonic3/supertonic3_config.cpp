#include "engine/tts/supertonic3/supertonic3_config.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "platform/json/json.h"

namespace corvane {

namespace {

int requiredInteger(const platform::json::JsonValue& object, std::string_view objectKey,
                    std::string_view key) {
  const auto value = object[key].asInt();
  if (!object[key].isInteger() || !value || *value < std::numeric_limits<int>::min() ||
      *value > std::numeric_limits<int>::max()) {
    throw std::invalid_argument("tts.json: \"" + std::string(objectKey) +
                                "\" needs the integer \"" + std::string(key) + "\"");
  }
  // Every member sizes or divides the latent: zero or less would divide by zero or size
  // negative arrays, so such a file counts as unreadable.
  if (*value <= 0) {
    throw std::invalid_argument("tts.json: \"" + std::string(key) + "\" must be positive");
  }
  return static_cast<int>(*value);
}

constexpr std::array<Supertonic3Quantization, 3> quantizationCases{
    Supertonic3Quantization::int8, Supertonic3Quantization::int6, Supertonic3Quantization::int4};
constexpr std::array<std::string_view, 3> quantizationNames{"int8", "int6", "int4"};

}  // namespace

const Supertonic3Config& Supertonic3Config::defaults() {
  static const Supertonic3Config config;
  return config;
}

Supertonic3Config Supertonic3Config::decode(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const auto root = document.root();
  const auto ae = root["ae"];
  const auto ttl = root["ttl"];
  if (!ae.isObject()) throw std::invalid_argument("tts.json: the object \"ae\" is missing");
  if (!ttl.isObject()) throw std::invalid_argument("tts.json: the object \"ttl\" is missing");
  Supertonic3Config config;
  config.ae.sampleRate = requiredInteger(ae, "ae", "sample_rate");
  config.ae.baseChunkSize = requiredInteger(ae, "ae", "base_chunk_size");
  config.ttl.chunkCompressFactor = requiredInteger(ttl, "ttl", "chunk_compress_factor");
  config.ttl.latentDim = requiredInteger(ttl, "ttl", "latent_dim");
  return config;
}

std::string Supertonic3Config::encode() const {
  using platform::json::JsonBuilder;
  JsonBuilder aeObject = JsonBuilder::object();
  aeObject.set("sample_rate", JsonBuilder::integer(ae.sampleRate));
  aeObject.set("base_chunk_size", JsonBuilder::integer(ae.baseChunkSize));
  JsonBuilder ttlObject = JsonBuilder::object();
  ttlObject.set("chunk_compress_factor", JsonBuilder::integer(ttl.chunkCompressFactor));
  ttlObject.set("latent_dim", JsonBuilder::integer(ttl.latentDim));
  JsonBuilder root = JsonBuilder::object();
  root.set("ae", std::move(aeObject));
  root.set("ttl", std::move(ttlObject));
  return root.serialize();
}

std::span<const Supertonic3Quantization> Supertonic3Quantizations::allCases() {
  return quantizationCases;
}

std::string_view Supertonic3Quantizations::rawValue(Supertonic3Quantization quantization) {
  return quantizationNames[static_cast<std::size_t>(quantization)];
}

std::optional<Supertonic3Quantization> Supertonic3Quantizations::fromRawValue(
    std::string_view text) {
  for (const Supertonic3Quantization quantization : quantizationCases) {
    if (rawValue(quantization) == text) return quantization;
  }
  return std::nullopt;
}

std::optional<std::string> Supertonic3VectorEstimator::variantIdentifier() const {
  if (!quantization_) return std::nullopt;
  const std::string_view prefix = kind_ == Kind::dynamic ? "dyn-" : "ane-";
  return std::string(prefix) + std::string(Supertonic3Quantizations::rawValue(*quantization_));
}

}  // namespace corvane
