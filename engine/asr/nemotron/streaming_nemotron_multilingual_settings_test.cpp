#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/asr/nemotron/streaming_nemotron_multilingual_asr_manager.h"

namespace corvane {
namespace streaming_nemotron_multilingual_settings_test {

using Manager = StreamingNemotronMultilingualAsrManager;

TEST(MultilingualVoiceGateSettings, OnlyThresholdsBetweenZeroAndOneSwitchTheGateOn) {
  const std::vector<std::pair<std::optional<std::string>, float>> cases{
      {std::nullopt, 0}, {"", 0},      {"1", 0},   {"0", 0},   {"-0.2", 0},         {"0.02", 0.02f},
      {" 0.02", 0},      {"0.02x", 0}, {"nan", 0}, {"inf", 0}, {"0x1p-4", 0.0625f}, {"word", 0}};
  for (const auto& [text, threshold] : cases) {
    EXPECT_EQ(NemotronVoiceGateSettings::thresholdFrom(text), threshold) << text.value_or("unset");
  }
}

TEST(MultilingualVoiceGateSettings, TheHangoverIsAPositiveDecimal) {
  const std::vector<std::pair<std::optional<std::string>, std::int64_t>> cases{
      {std::nullopt, 2},           {"", 2},   {"0", 2}, {"-1", 2},  {"word", 2},
      {"99999999999999999999", 2}, {"+3", 3}, {"4", 4}, {"+-3", 2}, {"3 ", 2}};
  for (const auto& [text, hangover] : cases) {
    EXPECT_EQ(NemotronVoiceGateSettings::hangoverFrom(text), hangover) << text.value_or("unset");
  }
}

TEST(MultilingualTerminalPunctuation, CapitalisesAndEndsTheTextOnce) {
  struct Case {
    std::string text;
    std::optional<std::string> language;
    std::string expected;
  };
  const std::vector<Case> cases{{"hello world", "en", "Hello world."},
                                {"  ¿qué tal?  ", "es", "¿qué tal?"},
                                {"你好", "zh", "你好。"},
                                {"こんにちは", "ja-JP", "こんにちは。"},
                                {"你好", std::nullopt, "你好."},
                                {"   ", "en", "   "},
                                {"", std::nullopt, ""},
                                {"éte…", "fr", "Éte…"},
                                {"straße", "de", "Straße."}};
  for (const Case& c : cases) {
    EXPECT_EQ(Manager::applyTerminalPunctuation(c.text, c.language), c.expected) << c.text;
  }
}

// A span counts as heard when the decoder wrote a letter, mark or numeral of any script there.
TEST(MultilingualBlankRescue, LexicalContentIsALetterMarkOrNumberOfAnyScript) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"▁w5", true},  {"42", true},       {"３", true},   {"٣", true},      {"३", true},
      {"▁٣", true},   {"Ⅻ", true},        {"中", true},   {"\u0301", true}, {"▁,", false},
      {"", false},    {"▁", false},       {"¿…!", false}, {"$€+", false},   {"😀", false},
      {" \t", false}, {"\xff\xfe", false}};
  for (const auto& [text, lexical] : cases) {
    EXPECT_EQ(Manager::hasLexicalContent(text), lexical) << text;
  }
}

}  // namespace streaming_nemotron_multilingual_settings_test
}  // namespace corvane
