#include "whisper/decoding/model_support.h"

#include <gtest/gtest.h>

#include "whisper/core/logging.h"
#include "whisper/decoding/constants.h"
#include "whisper/decoding/model_variant.h"

namespace model_support_test {
namespace {

using larkspur::DeviceSupport;
using larkspur::ModelSupport;
using larkspur::ModelSupportConfig;
using larkspur::ModelVariant;
using Names = std::vector<std::string>;

TEST(ModelVariant, NamesSizesAndTellsEnglishOnlyOnes) {
  ASSERT_EQ(larkspur::allModelVariants.size(), 11u);
  EXPECT_EQ(larkspur::allModelVariants.front(), ModelVariant::tiny);
  EXPECT_EQ(larkspur::allModelVariants.back(), ModelVariant::largev3);
  EXPECT_EQ(larkspur::description(ModelVariant::largev2), "large-v2");
  EXPECT_EQ(larkspur::description(ModelVariant::mediumEn), "medium.en");
  Names englishOnly;
  for (const ModelVariant variant : larkspur::allModelVariants) {
    if (!larkspur::isMultilingual(variant))
      englishOnly.emplace_back(larkspur::description(variant));
  }
  EXPECT_EQ(englishOnly, (Names{"tiny.en", "base.en", "small.en", "medium.en"}));
}

TEST(ModelSupportConfig, BuiltInTableKnowsItsModelsAndDisablesTheRest) {
  const ModelSupportConfig& table = larkspur::Constants::fallbackModelSupportConfig();
  EXPECT_EQ(larkspur::Constants::knownModels(), table.knownModels());
  ASSERT_EQ(table.knownModels().size(), 22u);
  EXPECT_EQ(table.knownModels()[0], "openai_whisper-base");
  EXPECT_EQ(table.knownModels()[14], "openai_whisper-large-v2");
  EXPECT_EQ(table.knownModels()[21], "openai_whisper-large-v3-v20240930_turbo");
  ASSERT_EQ(table.deviceSupports().size(), 6u);
  EXPECT_EQ(table.deviceSupports()[0].models.disabled.size(), 18u);
  EXPECT_TRUE(table.deviceSupports()[3].models.disabled.empty());
  EXPECT_EQ(table.defaultSupport().models,
            (ModelSupport{"openai_whisper-base", table.knownModels(), {}}));
}

TEST(ModelSupportConfig, MatchesTheLongestIdentifierPrefix) {
  const auto row = [](Names identifiers, std::string model) {
    return DeviceSupport{std::nullopt, std::move(identifiers), {model, {model}, {}}};
  };
  const ModelSupportConfig config(
      "other", "1",
      {row({"Mac14"}, "a"), row({"Mac14,2"}, "b"), row({"iPhone15"}, "c"), row({"iPhone15"}, "d")},
      true);
  std::vector<std::string> lines;
  ferrowind::Logging::shared().setLoggingCallback(
      [&](const std::string& l) { lines.push_back(l); });
  ferrowind::Logging::shared().setLogLevel(ferrowind::Logging::LogLevel::debug);
  EXPECT_EQ(config.modelSupport("Mac14,2").defaultModel, "b");
  EXPECT_EQ(config.modelSupport("Mac14,7").defaultModel, "a");
  EXPECT_EQ(config.modelSupport("iPhone15,3").defaultModel, "c");
  EXPECT_EQ(config.modelSupport("Pixel9"), config.defaultSupport().models);
  ferrowind::Logging::shared().setLoggingCallback(nullptr);
  ferrowind::Logging::shared().setLogLevel(ferrowind::Logging::LogLevel::none);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Matched Mac14,2 to devices: [\"Mac14,2\"]");
  EXPECT_EQ(lines[3], "No device support found for Pixel9, using default");
}

TEST(ModelSupportConfig, DerivesKnownAndDisabledModels) {
  const ModelSupportConfig config(
      "mine", "1",
      {{std::nullopt, {"x"}, {"a", {"a", "b"}, {}}}, {std::nullopt, {"y"}, {"b", {"b", "c"}, {}}}},
      false);
  EXPECT_EQ(config.knownModels(), (Names{"a", "b", "c"}));
  EXPECT_EQ(config.deviceSupports()[0].models.disabled, Names{"c"});
  EXPECT_EQ(config.deviceSupports()[1].models.disabled, Names{"a"});
  EXPECT_EQ(config.defaultSupport().models,
            (ModelSupport{"openai_whisper-base", {"a", "b", "c"}, {}}));
}

TEST(ModelSupportConfig, MergesTheBuiltInRowsIntoQualifyingRepositories) {
  const std::vector<DeviceSupport> rows = {
      {std::nullopt, {"Mac14"}, {"openai_whisper-tiny", {"openai_whisper-tiny"}, {}}}};
  const ModelSupportConfig merged("larkspur-coreml", "1", rows, true);
  ASSERT_EQ(merged.deviceSupports().size(), 6u);
  const ModelSupport& mac = merged.deviceSupports()[0].models;
  EXPECT_EQ(mac.defaultModel, "openai_whisper-tiny");
  EXPECT_EQ(merged.deviceSupports()[0].identifiers, Names{"Mac14"});
  ASSERT_EQ(mac.supported.size(), 22u);
  EXPECT_EQ(mac.supported[0], "openai_whisper-tiny");
  EXPECT_EQ(mac.supported[1], "openai_whisper-tiny.en");
  EXPECT_EQ(merged.deviceSupports()[1].chips, "A12, A13, S9, S10");

  EXPECT_EQ(ModelSupportConfig("someone-elses-models", "1", rows, true).deviceSupports().size(),
            1u);
}

TEST(ModelSupportConfig, ReadsBackWhatItWroteWithoutTheDisabledLists) {
  const ModelSupportConfig config(
      "mine", "2", {{"M9", {"x"}, {"a", {"a"}, {}}}, {std::nullopt, {"y"}, {"b", {"b"}, {}}}},
      false);
  const ModelSupportConfig read = ModelSupportConfig::decode(config.encoded());
  EXPECT_EQ(read.repoName(), "mine");
  EXPECT_EQ(read.repoVersion(), "2");
  EXPECT_EQ(read.deviceSupports(), config.deviceSupports());
  EXPECT_EQ(config.encoded().find("disabled"), std::string::npos);
  EXPECT_EQ(config.encoded().find("\"chips\":\"M9\""), config.encoded().find("\"chips\""));

  for (
      const char* broken :
      {R"({"version":"1","device_support":[]})", R"({"name":"a","version":"1"})",
       R"({"name":"a","version":"1","device_support":[{"models":{"default":"a","supported":[]}}]})",
       R"({"name":"a","version":"1","device_support":[{"identifiers":[],"models":{"default":"a"}}]})",
       "[]", "{"}) {
    EXPECT_THROW(ModelSupportConfig::decode(broken), larkspur::ModelSupportConfigError) << broken;
  }
}

}  // namespace
}  // namespace model_support_test
