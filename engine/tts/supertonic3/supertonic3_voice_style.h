#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The preset voices of the model repository.
enum class Supertonic3Voice { f1, f2, f3, f4, f5, m1, m2, m3, m4, m5 };

namespace Supertonic3Voices {
std::span<const Supertonic3Voice> allCases();
// "F1" ... "M5".
std::string_view rawValue(Supertonic3Voice voice);
// Exact and case-sensitive.
std::optional<Supertonic3Voice> fromRawValue(std::string_view text);
// Any case: "m1" and "M1" both give m1.
std::optional<Supertonic3Voice> fromName(std::string_view name);
// "voice_styles/" + raw value + ".json".
std::string stylePath(Supertonic3Voice voice);
inline constexpr Supertonic3Voice defaultVoice = Supertonic3Voice::m1;
}  // namespace Supertonic3Voices

// A style file as stored: two tensors, nested outermost dimension first.
struct Supertonic3VoiceStyleData {
  struct Component {
    std::vector<std::vector<std::vector<float>>> data;
    std::vector<std::int64_t> dims;
    std::string type;
    bool operator==(const Component&) const = default;
  };

  Component styleTtl;
  Component styleDp;

  bool operator==(const Supertonic3VoiceStyleData&) const = default;

  // Throws platform::json::JsonError or std::invalid_argument (a member missing or of another
  // type).
  static Supertonic3VoiceStyleData decode(std::string_view json);
  std::string encode() const;
};

// The flattened style the pipeline conditions on.
struct Supertonic3VoiceStyle {
  std::string name;
  std::vector<float> ttlValues;
  std::vector<std::int64_t> ttlDims;
  std::vector<float> dpValues;
  std::vector<std::int64_t> dpDims;

  // Reads a style file and checks both shapes; throws Supertonic3Error voiceStyleLoadFailed or
  // voiceStyleShapeMismatch.
  static Supertonic3VoiceStyle load(const std::filesystem::path& file);
};

}  // namespace corvane
