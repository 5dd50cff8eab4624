#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace larkspur {

class ModelSupportConfig;

// Values every component of the Whisper engine shares.
struct Constants {
  static constexpr std::int64_t maxTokenContext = 224;
  static constexpr std::string_view defaultLanguageCode = "en";
  static constexpr std::uint32_t defaultAudioReadFrameSize = 1323000;
  static constexpr std::int64_t defaultWindowSamples = 480000;
  // Marks that word timings attach to the following word, and to the preceding word.
  static constexpr std::string_view defaultPrependPunctuations = "\"'\u201C\u00A1\u00BF([{-";
  static constexpr std::string_view defaultAppendPunctuations =
      "\"'.\u3002,\uFF0C!\uFF01?\uFF1F:\uFF1A\u201D)]}\u3001";
  static constexpr std::string_view defaultRemoteConfigName = "config.json";
  static constexpr std::string_view defaultRemoteEndpoint = "https://huggingface.co";

  // Lower-case English language name to Whisper language code: the 100 languages of the
  // vocabulary and twelve other names of some of them.
  static const std::unordered_map<std::string, std::string>& languages();
  // The 100 distinct codes.
  static const std::unordered_set<std::string>& languageCodes();

  // The built-in device-support table, for repositories without one, and every model it names.
  static const ModelSupportConfig& fallbackModelSupportConfig();
  static const std::vector<std::string>& knownModels();
};

}  // namespace larkspur
