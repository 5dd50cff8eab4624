#include "engine/tts/frontend/g2p_model.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/ml/ml_model_error.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace g2p_model_test {

using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;
using Ids = std::vector<std::int32_t>;
using Symbols = std::vector<std::string>;

constexpr std::string_view kVocab = R"({
  "grapheme_to_id": {"h": 10, "i": 11, "é": 12, "ab": 13, "": 14},
  "id_to_phoneme": {"10": "h", "11": "ɪ", "12": "e", "20": "ʃ", "x": "no", "1": "BOS"},
  "extra": true
})";

Ids rowOf(const MLMultiArray& array) {
  Ids values;
  for (std::int64_t index = 0; index < array.count(); ++index) {
    values.push_back(static_cast<std::int32_t>(array.value(index)));
  }
  return values;
}

// Logits [1, n, vocabulary] whose last row prefers `tokens` (all equally when several).
std::shared_ptr<MLMultiArray> logitsPreferring(std::int64_t count, std::int64_t vocabulary,
                                               const Ids& tokens) {
  auto logits = MLMultiArray::create({1, count, vocabulary}, MLMultiArrayDataType::float32, -1.0);
  for (const std::int32_t token : tokens) {
    logits->setValue(std::vector<std::int64_t>{0, count - 1, token}, 5.0);
  }
  return logits;
}

// A vocabulary file and scripted encoder and decoder in a synthesis cache folder of its own. The
// decoder answers the script's tokens in order, then the end token.
class G2PModelTest : public ::testing::Test {
 protected:
  G2PModelTest() { writeVocab(std::string(kVocab)); }

  std::filesystem::path kokoroFolder() const { return base_ / "Models" / "kokoro"; }

  void writeVocab(const std::string& json) {
    std::filesystem::create_directories(kokoroFolder());
    std::ofstream(kokoroFolder() / "g2p_vocab.json", std::ios::trunc) << json;
  }

  void makeModelFolders() {
    std::filesystem::create_directories(kokoroFolder() / "G2PEncoder.mlmodelc");
    std::filesystem::create_directories(kokoroFolder() / "G2PDecoder.mlmodelc");
  }

  void script(std::vector<Ids> steps, std::int64_t vocabulary = 24) {
    // A registration lasts as long as its object: the old ones go before the new ones come.
    encoder_.reset();
    decoder_.reset();
    makeModelFolders();
    MLModelDescription encoderDescription;
    encoderDescription.inputDescriptions = {platform::ml::testing::multiArrayFeature(
        "input_ids", {1, -1}, MLMultiArrayDataType::int32)};
    encoder_ = std::make_unique<ScriptedModel>(
        kokoroFolder() / "G2PEncoder.mlmodelc", encoderDescription,
        [this](const MLFeatureProvider& input, platform::ml::MLState*) {
          encoderInputs_.push_back(rowOf(platform::ml::testing::inputArray(input, "input_ids")));
          return ScriptedOutputs{{"encoder_hidden_states",
                                  MLMultiArray::create({1, 4}, MLMultiArrayDataType::float32)}};
        });
    MLModelDescription decoderDescription;
    for (const char* name :
         {"decoder_input_ids", "encoder_hidden_states", "position_ids", "causal_mask"}) {
      decoderDescription.inputDescriptions.push_back(
          platform::ml::testing::multiArrayFeature(name, {1, -1}, MLMultiArrayDataType::float32));
    }
    decoder_ = std::make_unique<ScriptedModel>(
        kokoroFolder() / "G2PDecoder.mlmodelc", decoderDescription,
        [this, steps = std::move(steps), vocabulary](const MLFeatureProvider& input,
                                                     platform::ml::MLState*) {
          const Ids tokens = rowOf(platform::ml::testing::inputArray(input, "decoder_input_ids"));
          decoderTokens_.push_back(tokens);
          positions_.push_back(rowOf(platform::ml::testing::inputArray(input, "position_ids")));
          const MLMultiArray& mask = platform::ml::testing::inputArray(input, "causal_mask");
          lastMask_.clear();
          for (std::int64_t index = 0; index < mask.count(); ++index) {
            lastMask_.push_back(mask.value(index));
          }
          const std::size_t step = tokens.size() - 1;
          const Ids next = step < steps.size() ? steps[step] : Ids{2};
          return ScriptedOutputs{
              {"logits",
               logitsPreferring(static_cast<std::int64_t>(tokens.size()), vocabulary, next)}};
        });
  }

  G2PModel model() {
    return G2PModel([base = base_.path()] { return base; });
  }

  platform::testing::TemporaryFolder base_;
  std::unique_ptr<ScriptedModel> encoder_;
  std::unique_ptr<ScriptedModel> decoder_;
  std::vector<Ids> encoderInputs_;
  std::vector<Ids> decoderTokens_;
  std::vector<Ids> positions_;
  std::vector<double> lastMask_;
};

TEST_F(G2PModelTest, EncodesCharactersWithTheUnknownIdForMissingOnes) {
  script({});
  G2PModel g2p = model();
  for (const std::string word : {"", "hi", "hxi", "e\xCC\x81", "é", "ab"}) g2p.phonemize(word);
  EXPECT_EQ(encoderInputs_, (std::vector<Ids>{{1, 2},
                                              {1, 10, 11, 2},
                                              {1, 10, 3, 11, 2},
                                              {1, 12, 2},  // one character, composed
                                              {1, 12, 2},
                                              {1, 3, 3, 2}}));
  EXPECT_EQ(encoder_->loads().at(0).computeUnits, platform::ml::MLComputeUnits::cpuOnly);
  EXPECT_EQ(decoder_->loads().at(0).computeUnits, platform::ml::MLComputeUnits::cpuOnly);
}

TEST_F(G2PModelTest, DecodesGreedilyOverTheWholePrefix) {
  script({{10}, {11}, {20}});
  G2PModel g2p = model();
  EXPECT_EQ(g2p.phonemize("hi"), (Symbols{"h", "ɪ", "ʃ"}));
  EXPECT_EQ(decoderTokens_, (std::vector<Ids>{{1}, {1, 10}, {1, 10, 11}, {1, 10, 11, 20}}));
  EXPECT_EQ(positions_.back(), (Ids{2, 3, 4, 5}));
  std::vector<double> expectedMask(16, 0.0);
  for (int row = 0; row < 4; ++row) {
    for (int column = row + 1; column < 4; ++column) expectedMask[row * 4 + column] = -10000.0;
  }
  EXPECT_EQ(lastMask_, expectedMask);
}

TEST_F(G2PModelTest, DecodingOutcomes) {
  struct Case {
    const char* name;
    std::vector<Ids> steps;
    std::optional<Symbols> expected;
  };
  const std::vector<Case> cases{
      {"end token first gives nothing", {}, std::nullopt},
      {"tie goes to the lower id", {{20, 10}, {11, 10}}, Symbols{"h", "h"}},
      {"special, zero and unknown ids are dropped", {{0}, {3}, {1}, {23}, {11}}, Symbols{"ɪ"}},
      {"all dropped gives nothing", {{0}, {23}}, std::nullopt},
  };
  for (const Case& c : cases) {
    script(c.steps);
    G2PModel g2p = model();
    EXPECT_EQ(g2p.phonemize("hi"), c.expected) << c.name;
  }
}

TEST_F(G2PModelTest, StopsAfterSixtyFourTokens) {
  script(std::vector<Ids>(100, Ids{20}));
  G2PModel g2p = model();
  EXPECT_EQ(g2p.phonemize("hi"), Symbols(64, "ʃ"));
  EXPECT_EQ(decoder_->predictionCount(), 64);
}

TEST_F(G2PModelTest, SpecialIdsComeFromTheVocabulary) {
  writeVocab(R"({"grapheme_to_id": {"h": 10}, "id_to_phoneme": {"10": "h", "5": "S", "2": "E"},
                "bos_token_id": 5, "eos_token_id": 7, "unk_token_id": "x"})");
  script({{10}, {2}, {7}});
  G2PModel g2p = model();
  // 2 is no longer the end token; 5 opens the input and is skipped in the output.
  EXPECT_EQ(g2p.phonemize("hq"), (Symbols{"h", "E"}));
  EXPECT_EQ(encoderInputs_.at(0), (Ids{5, 10, 3, 7}));
  EXPECT_EQ(decoderTokens_.at(0), (Ids{5}));
}

TEST_F(G2PModelTest, LogsTheVocabularyAndModelLoads) {
  script({});
  G2PModel g2p = model();
  const platform::log::ScopedCaptureSink capture;
  g2p.loadIfNeeded();
  g2p.loadIfNeeded();
  std::vector<std::string> messages;
  for (const auto& record : capture.records()) {
    if (record.category == "G2PModel") {
      messages.push_back(record.message);
      EXPECT_EQ(record.subsystem, "com.corvane.tts");
    }
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"Loaded G2P vocab (3 graphemes, 5 phonemes)",
                                                "Loaded G2P CoreML models"}));
}

// A model that cannot be loaded is an error: an empty answer would drop the word from the speech.
// Only a CI machine, which has no model, gets the empty answer, with a warning.
TEST_F(G2PModelTest, AFailedLoadThrowsUnlessUnderCI) {
  struct Case {
    const char* name;
    const char* ci;
    bool throws;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"a user's machine", nullptr, true, {}},
      {"a CI machine", "true", false, {"G2P unavailable in CI, returning nil for word: <private>"}},
      {"a CI machine that says nothing more",
       "",
       false,
       {"G2P unavailable in CI, returning nil for word: <private>"}},
  };
  const char* saved = std::getenv("CI");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  const platform::log::LogSettings settings = platform::log::logSettings();
  platform::log::setLogSettings({platform::log::Level::info, false, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.ci) {
      ::setenv("CI", c.ci, 1);
    } else {
      ::unsetenv("CI");
    }
    G2PModel g2p = model();
    const platform::log::ScopedCaptureSink capture;
    std::string error;
    std::optional<Symbols> answer = Symbols{"unset"};
    try {
      answer = g2p.phonemize("hi");
    } catch (const G2PModelError& thrown) {
      EXPECT_EQ(thrown.kind(), G2PModelErrorKind::modelLoadFailed);
      error = thrown.what();
    }
    EXPECT_EQ(error, c.throws
                         ? "Failed to load G2P CoreML model: G2PEncoder.mlmodelc not found at " +
                               (kokoroFolder() / "G2PEncoder.mlmodelc").string()
                         : "");
    if (!c.throws) {
      EXPECT_EQ(answer, std::nullopt);
    }
    std::vector<std::string> warnings;
    for (const auto& record : capture.records()) {
      if (record.level == platform::log::Level::error) warnings.push_back(record.message);
    }
    EXPECT_EQ(warnings, c.warnings);
  }
  if (before) {
    ::setenv("CI", before->c_str(), 1);
  } else {
    ::unsetenv("CI");
  }
  platform::log::setLogSettings(settings);
}

TEST_F(G2PModelTest, LoadErrors) {
  std::filesystem::create_directories(kokoroFolder() / "G2PEncoder.mlmodelc");
  const auto messageOf = [this] {
    G2PModel g2p = model();
    try {
      g2p.loadIfNeeded();
    } catch (const G2PModelError& error) {
      return std::string(error.what());
    }
    return std::string("loaded");
  };
  EXPECT_EQ(messageOf(), "Failed to load G2P CoreML model: G2PDecoder.mlmodelc not found at " +
                             (kokoroFolder() / "G2PDecoder.mlmodelc").string());
  const std::vector<std::pair<std::string, std::string>> vocabularies{
      {R"([])", "Failed to load G2P g2p_vocab.json: invalid JSON structure"},
      {R"({"grapheme_to_id": {"a": "1"}, "id_to_phoneme": {}})",
       "Failed to load G2P g2p_vocab.json: invalid JSON structure"},
      {R"({"grapheme_to_id": {}, "id_to_phoneme": {"1": 2}})",
       "Failed to load G2P g2p_vocab.json: invalid JSON structure"},
      {R"({"grapheme_to_id": {}})", "Failed to load G2P g2p_vocab.json: invalid JSON structure"},
      {R"({"grapheme_to_id": {"a": 4294967296}, "id_to_phoneme": {}})",
       "Failed to load G2P g2p_vocab.json: id 4294967296 of \"grapheme_to_id\" does not fit in "
       "32 bits"},
      {R"({"grapheme_to_id": {}, "id_to_phoneme": {"-2147483649": "x"}})",
       "Failed to load G2P g2p_vocab.json: id -2147483649 of \"id_to_phoneme\" does not fit in "
       "32 bits"},
      {R"({"grapheme_to_id": {}, "id_to_phoneme": {}, "eos_token_id": 3000000000})",
       "Failed to load G2P g2p_vocab.json: id 3000000000 of eos_token_id does not fit in 32 bits"},
  };
  for (const auto& [json, message] : vocabularies) {
    writeVocab(json);
    EXPECT_EQ(messageOf(), message) << json;
  }
  writeVocab("{");
  G2PModel unreadable = model();
  EXPECT_THROW(unreadable.loadIfNeeded(), platform::json::JsonError);
  std::filesystem::remove(kokoroFolder() / "g2p_vocab.json");
  EXPECT_EQ(messageOf(), "Failed to load G2P g2p_vocab.json: g2p_vocab.json not found at " +
                             (kokoroFolder() / "g2p_vocab.json").string());
}

TEST_F(G2PModelTest, PredictionFailuresAndMalformedLogits) {
  makeModelFolders();
  MLModelDescription none;
  {
    const ScriptedModel encoder(kokoroFolder() / "G2PEncoder.mlmodelc", none,
                                [](const MLFeatureProvider&, platform::ml::MLState*) {
                                  return ScriptedOutputs{};  // no encoder_hidden_states
                                });
    const ScriptedModel decoder(
        kokoroFolder() / "G2PDecoder.mlmodelc", none,
        [](const MLFeatureProvider&, platform::ml::MLState*) { return ScriptedOutputs{}; });
    G2PModel g2p = model();
    try {
      g2p.phonemize("hi");
      FAIL();
    } catch (const G2PModelError& error) {
      EXPECT_EQ(error.kind(), G2PModelErrorKind::encoderPredictionFailed);
      EXPECT_STREQ(error.what(), "G2P encoder prediction failed.");
    }
  }

  struct Case {
    std::function<ScriptedOutputs()> outputs;
    std::string message;
  };
  const std::vector<Case> cases{
      {[]() -> ScriptedOutputs {
         throw platform::ml::MLModelError(platform::ml::MLModelErrorKind::generic, "boom");
       },
       "G2P decoder prediction failed."},
      {[] { return ScriptedOutputs{}; }, "G2P decoder prediction failed."},
      {[] {
         return ScriptedOutputs{
             {"logits", MLMultiArray::create({24}, MLMultiArrayDataType::float32)}};
       },
       "G2P decoder prediction failed: malformed logits."},
  };
  for (const Case& c : cases) {
    const ScriptedModel workingEncoder(
        base_ / "Models" / "kokoro" / "G2PEncoder.mlmodelc", none,
        [](const MLFeatureProvider&, platform::ml::MLState*) {
          return ScriptedOutputs{{"encoder_hidden_states",
                                  MLMultiArray::create({1, 2}, MLMultiArrayDataType::float32)}};
        });
    const ScriptedModel failingDecoder(
        kokoroFolder() / "G2PDecoder.mlmodelc", none,
        [&c](const MLFeatureProvider&, platform::ml::MLState*) { return c.outputs(); });
    G2PModel fresh = model();
    try {
      fresh.phonemize("hi");
      ADD_FAILURE() << c.message;
    } catch (const G2PModelError& error) {
      EXPECT_EQ(error.kind(), G2PModelErrorKind::decoderPredictionFailed);
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

}  // namespace g2p_model_test
}  // namespace corvane
