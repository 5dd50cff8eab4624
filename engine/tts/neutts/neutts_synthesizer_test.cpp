#include "engine/tts/neutts/neutts_synthesizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_prompt.h"
#include "engine/tts/neutts/neutts_synthesis_error.h"
#include "engine/tts/neutts/testing/neutts_test_files.h"
#include "platform/ml/float16.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"
#include "platform/ml/testing/scripted_features.h"
#include "platform/ml/testing/scripted_model.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace neutts_synthesizer_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLFeatureProvider;
using platform::ml::MLModelDescription;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using platform::ml::MLState;
using platform::ml::testing::inputArray;
using platform::ml::testing::multiArrayFeature;
using platform::ml::testing::ScriptedModel;
using platform::ml::testing::ScriptedOutputs;

constexpr std::int64_t kLayerValues = 4 * 2048 * 128;
constexpr std::int64_t kVocabulary = 384;
constexpr std::int64_t kEnd = 303;
constexpr std::int64_t kSpeech = 320;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Layer i's keys hold (i + 1) / 8 and its values -(i + 1) / 8: exact in half precision.
float layerValue(std::int64_t layer, bool keys) {
  return (keys ? 1.0F : -1.0F) * static_cast<float>(layer + 1) / 8.0F;
}

// Caches of 28 layer blocks in `type`, rows of 128 values padded to `rowStride`.
std::shared_ptr<MLMultiArray> makeCache(bool keys, MLMultiArrayDataType type,
                                        std::int64_t rowStride = 128) {
  const std::vector<std::int64_t> shape = {28, 4, 2048, 128};
  const std::int64_t rowsPerLayer = 4 * 2048;
  const bool half = type == MLMultiArrayDataType::float16;
  const std::size_t size = half ? 2 : 4;
  std::shared_ptr<MLMultiArray> array;
  if (rowStride == 128) {
    array = MLMultiArray::create(shape, type);
  } else {
    void* memory = std::calloc(static_cast<std::size_t>(28 * rowsPerLayer * rowStride), size);
    array = MLMultiArray::create(
        memory, shape, type, {rowsPerLayer * rowStride, 2048 * rowStride, rowStride, 1}, std::free);
  }
  auto* bytes = static_cast<std::byte*>(array->dataPointer());
  for (std::int64_t layer = 0; layer < 28; ++layer) {
    const float value = layerValue(layer, keys);
    const std::uint16_t halfValue = platform::ml::floatToFloat16Bits(value);
    std::vector<std::byte> row(128 * size);
    for (std::size_t i = 0; i < 128; ++i) {
      std::memcpy(row.data() + i * size, half ? static_cast<const void*>(&halfValue) : &value,
                  size);
    }
    for (std::int64_t r = layer * rowsPerLayer; r < (layer + 1) * rowsPerLayer; ++r) {
      std::memcpy(bytes + static_cast<std::size_t>(r * rowStride) * size, row.data(), row.size());
    }
  }
  return array;
}

// The caches of every test but the layout one: made once, as each costs 60 to 120 MB.
struct HalfCaches {
  std::shared_ptr<MLMultiArray> keys = makeCache(true, MLMultiArrayDataType::float16);
  std::shared_ptr<MLMultiArray> values = makeCache(false, MLMultiArrayDataType::float16);
};

const HalfCaches& halfCaches() {
  static const HalfCaches caches;
  return caches;
}

std::shared_ptr<MLMultiArray> floats(const std::vector<float>& values) {
  auto array = MLMultiArray::create({1, static_cast<std::int64_t>(values.size())},
                                    MLMultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), array->data<float>());
  return array;
}

// Speech codes lead in turn; the end token leads too unless `endLast`.
std::vector<float> speechLogits(std::int64_t position, bool endLast) {
  std::vector<float> logits(kVocabulary, -5.0F);
  logits[static_cast<std::size_t>(kSpeech + position % 64)] = 5.0F;
  logits[kEnd] = endLast ? -50.0F : 20.0F;
  return logits;
}

// Scripted prefill, decode and codec under one folder, with what they were given.
class NeuTtsSynthesizerTest : public ::testing::Test {
 public:
  NeuTtsSynthesizerTest() {
    const fs::path repo = folder_ / "neutts-2e";
    fs::create_directories(repo);
    fs::copy(neutts_test_files::tinyRepository() / "samples", repo / "samples");
    models_.repoDir = repo;
    models_.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(
        neutts_test_files::tinyRepository() / "tokenizer.json");

    MLModelDescription prefill;
    prefill.inputDescriptions = {
        multiArrayFeature("input_ids", {1, 768}, MLMultiArrayDataType::int32),
        multiArrayFeature("input_len", {1}, MLMultiArrayDataType::int32)};
    prefill_ = std::make_unique<ScriptedModel>(
        repo / "prefill.mlmodelc", prefill, [this](const MLFeatureProvider& input, MLState*) {
          promptLength = static_cast<std::int64_t>(inputArray(input, "input_len").value(0));
          ScriptedOutputs outputs;
          if (logitsLast) outputs["logits_last"] = logitsLast;
          if (keys) outputs["kv_k"] = keys;
          if (values) outputs["kv_v"] = values;
          return outputs;
        });

    MLModelDescription decode;
    decode.inputDescriptions = {multiArrayFeature("input_ids", {1, 1}, MLMultiArrayDataType::int32),
                                multiArrayFeature("cur_len", {1}, MLMultiArrayDataType::int32)};
    for (const char* kind : {"kv_k_", "kv_v_"}) {
      for (int layer = 0; layer < 28; ++layer) {
        platform::ml::MLFeatureDescription state;
        state.name = kind + std::to_string(layer);
        state.type = platform::ml::MLFeatureType::state;
        state.stateConstraint =
            platform::ml::MLStateConstraint{{1, 4, 2048, 128}, MLMultiArrayDataType::float16};
        decode.stateDescriptions.push_back(state);
      }
    }
    decode_ = std::make_unique<ScriptedModel>(
        repo / "decode.mlmodelc", decode, [this](const MLFeatureProvider& input, MLState* state) {
          const auto position = static_cast<std::int64_t>(inputArray(input, "cur_len").value(0));
          if (fed.empty()) recordState(*state);
          fed.push_back(static_cast<std::int64_t>(inputArray(input, "input_ids").value(0)));
          positions.push_back(position);
          return ScriptedOutputs{{"logits", floats(decodeLogits(position + 1))}};
        });

    MLModelDescription codec;
    codec.inputDescriptions = {multiArrayFeature("codes", {1, -1}, MLMultiArrayDataType::int32)};
    codec_ = std::make_unique<ScriptedModel>(
        repo / "codec.mlmodelc", codec, [this](const MLFeatureProvider& input, MLState*) {
          const MLMultiArray& codes = inputArray(input, "codes");
          codecCodes.clear();
          for (std::int64_t i = 0; i < codes.count(); ++i) {
            codecCodes.push_back(static_cast<std::int64_t>(codes.value(i)));
          }
          auto audio =
              MLMultiArray::create({1, 1, codes.count() * 2}, MLMultiArrayDataType::float16);
          return ScriptedOutputs{{"audio", audio}};
        });
    models_.prefill = platform::ml::MLModel::load(repo / "prefill.mlmodelc");
    models_.decode = platform::ml::MLModel::load(repo / "decode.mlmodelc");
    models_.codec = platform::ml::MLModel::load(repo / "codec.mlmodelc");
  }

  // The first and last value of every layer tensor, as the decode model first sees them.
  void recordState(MLState& state) {
    for (int layer = 0; layer < 28; ++layer) {
      for (const char* kind : {"kv_k_", "kv_v_"}) {
        state.withMultiArray(kind + std::to_string(layer), [&](MLMultiArray& tensor) {
          const auto* halves = tensor.data<const std::uint16_t>();
          stateEdges.push_back(platform::ml::float16BitsToFloat(halves[0]));
          stateEdges.push_back(platform::ml::float16BitsToFloat(halves[kLayerValues - 1]));
        });
      }
    }
  }

  NeuTtsSynthesizer::Result synthesize(int topK = 1, const std::string& speaker = "emily") {
    return NeuTtsSynthesizer(models_).synthesize("Hello.", speaker, "neutral", 1.0F, topK, 7);
  }

  std::string missingOutput() {
    try {
      synthesize();
    } catch (const NeuTtsSynthesisError& error) {
      EXPECT_EQ(error.kind(), NeuTtsSynthesisErrorKind::missingOutput);
      return error.what();
    }
    return "no error";
  }

  platform::testing::TemporaryFolder folder_;
  NeuTtsModels models_;
  std::unique_ptr<ScriptedModel> prefill_;
  std::unique_ptr<ScriptedModel> decode_;
  std::unique_ptr<ScriptedModel> codec_;

  std::shared_ptr<MLMultiArray> logitsLast = floats(speechLogits(0, false));
  std::shared_ptr<MLMultiArray> keys = halfCaches().keys;
  std::shared_ptr<MLMultiArray> values = halfCaches().values;
  std::function<std::vector<float>(std::int64_t)> decodeLogits = [](std::int64_t position) {
    return speechLogits(position, false);
  };
  std::int64_t promptLength = 0;
  std::vector<std::int64_t> fed;
  std::vector<std::int64_t> positions;
  std::vector<float> stateEdges;
  std::vector<std::int64_t> codecCodes;
};

struct CacheCase {
  const char* name;
  MLMultiArrayDataType type;
  std::int64_t rowStride;
};

// The caches are read by their declared type and strides, each layer block into its own state
// tensor; the end token, though it leads every step, waits for 50 tokens.
TEST_F(NeuTtsSynthesizerTest, CachesOfEitherTypeAndLayoutFillEveryLayer) {
  // Packed float32 caches run through the tiny ONNX models (neutts_manager_test.cpp).
  const CacheCase cases[] = {{"float16", MLMultiArrayDataType::float16, 128},
                             {"float32 padded rows", MLMultiArrayDataType::float32, 136}};
  for (const CacheCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.type == MLMultiArrayDataType::float16 && c.rowStride == 128) {
      keys = halfCaches().keys;
      values = halfCaches().values;
    } else {
      keys = makeCache(true, c.type, c.rowStride);
      values = makeCache(false, c.type, c.rowStride);
    }
    fed.clear();
    positions.clear();
    stateEdges.clear();
    const NeuTtsSynthesizer::Result result = synthesize();
    keys.reset();
    values.reset();
    ASSERT_EQ(stateEdges.size(), 28u * 4u);
    for (std::size_t layer = 0; layer < 28; ++layer) {
      for (std::size_t edge = 0; edge < 2; ++edge) {
        EXPECT_EQ(stateEdges[layer * 4 + edge], layerValue(static_cast<std::int64_t>(layer), true));
        EXPECT_EQ(stateEdges[layer * 4 + 2 + edge],
                  layerValue(static_cast<std::int64_t>(layer), false));
      }
    }
    EXPECT_EQ(result.decodeSteps, 51);
    EXPECT_EQ(result.codeCount, 50);
    EXPECT_EQ(fed.size(), 50u);
    EXPECT_EQ(positions.front(), promptLength);
    EXPECT_EQ(result.samples.size(), 100u);
    EXPECT_EQ(codecCodes.front(), 0);
    EXPECT_EQ(codecCodes[1], (promptLength + 1) % 64);
  }
}

// A full prompt leaves room for 1279 sampled tokens, fed at positions 768 to 2046.
TEST_F(NeuTtsSynthesizerTest, AFullPromptStopsAtTheEndOfTheContext) {
  decodeLogits = [](std::int64_t position) { return speechLogits(position, true); };
  NeuTtsPrompt::SpeakerReference reference{{}, ""};
  while (NeuTtsPrompt::build(*models_.tokenizer, "Hello.", reference, "neutral").size() < 768) {
    reference.codes.push_back(1);
  }
  neutts_test_files::writeText(models_.repoDir / "samples/emily.json",
                               NeuTtsPrompt::encodeSpeakerReference(reference));
  const NeuTtsSynthesizer::Result result = synthesize();
  EXPECT_EQ(promptLength, 768);
  EXPECT_EQ(result.decodeSteps, 1279);
  EXPECT_EQ(result.codeCount, 1279);
  EXPECT_EQ(positions.front(), 768);
  EXPECT_EQ(positions.back(), 2046);
  EXPECT_EQ(codecCodes.size(), 1279u);
}

TEST_F(NeuTtsSynthesizerTest, TheCodecGetsAtMost2000Codes) {
  std::vector<std::int64_t> codes(2100);
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::int64_t>(i % 65536);
  const std::vector<float> samples = NeuTtsSynthesizer(models_).runCodec(codes);
  EXPECT_EQ(codecCodes, std::vector<std::int64_t>(codes.begin(), codes.begin() + 2000));
  EXPECT_EQ(samples.size(), 4000u);
}

struct FaultCase {
  const char* name;
  std::function<void(NeuTtsSynthesizerTest&)> arrange;
  std::string message;
  int decodeSteps;  // decode predictions before the failure
};

// Model outputs that are absent, short, of another type or all NaN fail as missing outputs
// instead of being read past their end or feeding the decoder the id -1.
TEST_F(NeuTtsSynthesizerTest, UnusableOutputsAreMissingOutputs) {
  const auto miss = [](const std::string& what) {
    return "Model output '" + what + "' missing or has unexpected type";
  };
  const FaultCase cases[] = {
      {"no caches", [](NeuTtsSynthesizerTest& t) { t.keys.reset(); }, miss("logits_last/kv_k/kv_v"),
       0},
      {"short keys",
       [](NeuTtsSynthesizerTest& t) {
         t.keys = MLMultiArray::create({27, 4, 2048, 128}, MLMultiArrayDataType::float16);
       },
       miss("kv_k"), 0},
      {"integer values",
       [](NeuTtsSynthesizerTest& t) {
         t.values = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
       },
       miss("kv_v"), 0},
      {"integer logits",
       [](NeuTtsSynthesizerTest& t) {
         t.logitsLast = MLMultiArray::create({1, 8}, MLMultiArrayDataType::int32);
       },
       miss("unexpected dataType 131104"), 0},
      {"NaN prefill logits",
       [](NeuTtsSynthesizerTest& t) {
         t.logitsLast = floats(std::vector<float>(kVocabulary, kNaN));
       },
       miss("logits_last"), 0},
      {"NaN decode logits",
       [](NeuTtsSynthesizerTest& t) {
         t.decodeLogits = [](std::int64_t position) {
           return position % 64 == 3 ? std::vector<float>(kVocabulary, kNaN)
                                     : speechLogits(position, false);
         };
       },
       miss("logits"), -1},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    keys = halfCaches().keys;
    values = halfCaches().values;
    logitsLast = floats(speechLogits(0, false));
    decodeLogits = [](std::int64_t position) { return speechLogits(position, false); };
    fed.clear();
    c.arrange(*this);
    EXPECT_EQ(missingOutput(), c.message);
    if (c.decodeSteps >= 0) {
      EXPECT_EQ(fed.size(), static_cast<std::size_t>(c.decodeSteps));
    }
    for (const std::int64_t token : fed) EXPECT_GE(token, 0);
  }
  EXPECT_EQ(codec_->predictionCount(), 0);
}

// Arguments that cannot work fail before any model runs.
TEST_F(NeuTtsSynthesizerTest, BadArgumentsFailBeforeAnyModelRuns) {
  const NeuTtsSynthesizer synthesizer(models_);
  try {
    synthesizer.synthesize("Hi.", "Emily", "neutral", 1.0F, 50, 0);
    ADD_FAILURE();
  } catch (const NeuTtsPrompt::PromptError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Unknown speaker 'Emily'. Available: emily, paul, sophie, steven");
  }
  for (const int topK : {0, -3}) {
    try {
      synthesizer.synthesize("Hi.", "emily", "neutral", 1.0F, topK, 0);
      ADD_FAILURE();
    } catch (const NeuTtsSynthesisError& error) {
      EXPECT_EQ(error.kind(), NeuTtsSynthesisErrorKind::invalidTopK);
    }
  }
  EXPECT_THROW(synthesizer.synthesize("Hi.", "emily", "Happy", 1.0F, 50, 0),
               NeuTtsPrompt::PromptError);
  fs::remove(models_.repoDir / "samples/paul.json");
  EXPECT_THROW(synthesizer.synthesize("Hi.", "paul", "neutral", 1.0F, 50, 0),
               std::filesystem::filesystem_error);
  EXPECT_EQ(prefill_->predictionCount(), 0);
}

TEST_F(NeuTtsSynthesizerTest, NoSpeechAmongTheSampledTokensIsAnError) {
  // Only text tokens, then the end token once it is allowed.
  decodeLogits = [](std::int64_t) {
    std::vector<float> logits(kVocabulary, -5.0F);
    logits[97] = 5.0F;
    logits[kEnd] = 20.0F;
    return logits;
  };
  std::vector<float> first(kVocabulary, -5.0F);
  first[98] = 1.0F;
  logitsLast = floats(first);
  try {
    synthesize();
    ADD_FAILURE();
  } catch (const NeuTtsSynthesisError& error) {
    EXPECT_EQ(error.kind(), NeuTtsSynthesisErrorKind::noSpeechGenerated);
    EXPECT_EQ(std::string(error.what()), "The language model produced no speech tokens");
  }
}

}  // namespace
}  // namespace neutts_synthesizer_test
}  // namespace corvane
