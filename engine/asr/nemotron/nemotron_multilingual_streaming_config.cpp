#include "engine/asr/nemotron/nemotron_multilingual_streaming_config.h"

#include <limits>
#include <optional>
#include <utility>

#include "engine/asr/nemotron/nemotron_metadata_fields.h"
#include "engine/foundation/asr_error.h"
#include "platform/json/json.h"

namespace corvane {

namespace {

std::optional<std::map<std::string, std::int64_t>> promptDictionaryOf(
    const platform::json::JsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  std::map<std::string, std::int64_t> prompts;
  for (const auto& [code, id] : value.members()) {
    const std::optional<std::int64_t> prompt = metadataInteger(id);
    if (!prompt) return std::nullopt;
    prompts.insert_or_assign(code, *prompt);
  }
  return prompts;
}

std::string asciiLowercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return result;
}

std::string asciiUppercased(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

// Splits at the first "-" that ends a non-empty piece; empty pieces are dropped and do not use up
// the split, so "-en" is one part and "zh-Hant-TW" is "zh" and "Hant-TW".
std::vector<std::string_view> languageCodeParts(std::string_view code) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < code.size()) {
    if (!parts.empty()) {
      parts.push_back(code.substr(at));
      break;
    }
    const std::size_t dash = code.find('-', at);
    if (dash == std::string_view::npos) {
      parts.push_back(code.substr(at));
      break;
    }
    if (dash > at) parts.push_back(code.substr(at, dash - at));
    at = dash + 1;
  }
  return parts;
}

}  // namespace

NemotronMultilingualStreamingConfig NemotronMultilingualStreamingConfig::read(
    const std::filesystem::path& file) {
  const auto document = platform::json::JsonDocument::parseFile(file.string());
  const platform::json::JsonValue root = document.root();
  if (!root.isObject()) {
    throw ASRError::processingFailed("Invalid multilingual metadata.json format");
  }
  const auto integer = [&](const char* key) { return metadataInteger(root[key]); };
  const auto shape = [&](const char* key, std::vector<std::int64_t> fallback) {
    return metadataIntegers(root[key]).value_or(std::move(fallback));
  };

  NemotronMultilingualStreamingConfig config;
  config.chunkMelFrames = integer("chunk_mel_frames").value_or(112);
  // The derived fallbacks below and the chunk's sample count must stay within 64 bits.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / 160;
  if (config.chunkMelFrames > limit || config.chunkMelFrames < -limit) {
    throw ASRError::processingFailed(
        "Invalid multilingual metadata.json format: chunk_mel_frames is too large");
  }
  config.sampleRate = integer("sample_rate").value_or(16000);
  config.melFeatures = integer("mel_features").value_or(128);
  config.chunkMs = integer("chunk_ms").value_or(config.chunkMelFrames * 10);
  config.preEncodeCache = integer("pre_encode_cache").value_or(9);
  config.totalMelFrames = integer("total_mel_frames").value_or(config.chunkMelFrames + 9);
  const std::optional<std::int64_t> vocabSize = integer("vocab_size");
  config.vocabSize = vocabSize.value_or(13087);
  config.blankIdx = integer("blank_idx").value_or(vocabSize.value_or(13087));
  config.encoderDim = integer("encoder_dim").value_or(1024);
  config.decoderHidden = integer("decoder_hidden").value_or(640);
  config.decoderLayers = integer("decoder_layers").value_or(2);
  config.cacheChannelShape = shape("cache_channel_shape", {1, 24, 56, 1024});
  config.cacheTimeShape = shape("cache_time_shape", {1, 24, 1024, 8});
  config.numPrompts = integer("num_prompts").value_or(128);
  config.defaultPromptId = integer("default_prompt_id").value_or(101);
  if (auto prompts = promptDictionaryOf(root["prompt_dictionary"])) {
    config.promptDictionary = std::move(*prompts);
  }
  if (const auto tags = metadataIntegers(root["lang_tag_token_ids"])) {
    config.langTagTokenIds = std::set<std::int64_t>(tags->begin(), tags->end());
  }
  return config;
}

std::int64_t NemotronMultilingualStreamingConfig::promptId(std::string_view languageCode) const {
  if (languageCode.empty()) return defaultPromptId;
  const auto lookup = [&](const std::string& code) -> std::optional<std::int64_t> {
    const auto found = promptDictionary.find(code);
    if (found == promptDictionary.end()) return std::nullopt;
    return found->second;
  };
  if (const auto exact = lookup(std::string(languageCode))) return *exact;
  std::string normalized(languageCode);
  for (char& c : normalized) {
    if (c == '_') c = '-';
  }
  if (const auto dashed = lookup(normalized)) return *dashed;
  const std::vector<std::string_view> parts = languageCodeParts(normalized);
  if (parts.size() == 2) {
    if (const auto regional = lookup(asciiLowercased(parts[0]) + "-" + asciiUppercased(parts[1]))) {
      return *regional;
    }
  }
  if (!parts.empty()) {
    if (const auto language = lookup(asciiLowercased(parts[0]))) return *language;
  }
  return defaultPromptId;
}

}  // namespace corvane
