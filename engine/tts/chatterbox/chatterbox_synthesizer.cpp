#include "engine/tts/chatterbox/chatterbox_synthesizer.h"

#include <algorithm>
#include <chrono>
#include <span>
#include <string>

#include "engine/tts/chatterbox/chatterbox_alignment_analyzer.h"
#include "engine/tts/chatterbox/chatterbox_constants.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_tokenizer.h"
#include "engine/tts/chatterbox/flow_vocoder_stages.h"
#include "engine/tts/chatterbox/multi_array_conversions.h"
#include "engine/tts/chatterbox/token_sampling.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"
#include "platform/text/number_text.h"
#include "platform/text/text_case.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using MultilingualClock = std::chrono::steady_clock;

constexpr std::int64_t kCacheBlock = std::int64_t{2} * ChatterboxConstants::headCount *
                                     ChatterboxConstants::maxContextLength *
                                     ChatterboxConstants::headDim;
constexpr std::int64_t kVocab = ChatterboxConstants::speechVocabSize;
constexpr std::int64_t kKeys = ChatterboxConstants::maxContextLength;
constexpr int kAlignmentHeads = 3;

double multilingualSecondsSince(MultilingualClock::time_point start) {
  return std::chrono::duration<double>(MultilingualClock::now() - start).count();
}

void throwIfMultilingualStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

// Row `row` of `a` plus row `other` of `b`, into `destination`.
void addRows(const ChatterboxTable& a, std::int64_t row, const ChatterboxTable& b,
             std::int64_t other, float* destination) {
  const float* left = a.row(row);
  const float* right = b.row(other);
  for (std::int64_t index = 0; index < a.cols; ++index)
    destination[index] = left[index] + right[index];
}

// Classifier-free guidance: the conditional logits pushed away from the unconditional ones.
void guideLogits(const std::vector<float>& logits, float cfgWeight, std::vector<float>& guided) {
  guided.resize(static_cast<std::size_t>(kVocab));
  for (std::int64_t index = 0; index < kVocab; ++index) {
    const float conditional = logits[static_cast<std::size_t>(index)];
    const float unconditional = logits[static_cast<std::size_t>(index + kVocab)];
    guided[static_cast<std::size_t>(index)] =
        conditional + cfgWeight * (conditional - unconditional);
  }
}

// The mean of the alignment heads for query `row` over keys 0 ..< keyCount.
std::vector<float> meanAttention(const std::vector<float>& attention, std::int64_t row,
                                 std::int64_t headStride, std::int64_t keyCount) {
  std::vector<float> mean(static_cast<std::size_t>(keyCount));
  for (std::int64_t key = 0; key < keyCount; ++key) {
    float sum = 0;
    for (int head = 0; head < kAlignmentHeads; ++head) {
      sum += attention[static_cast<std::size_t>(key + row * kKeys + head * headStride)];
    }
    mean[static_cast<std::size_t>(key)] = sum / kAlignmentHeads;
  }
  return mean;
}

}  // namespace

ChatterboxSynthesizer::Output ChatterboxSynthesizer::synthesize(
    std::string_view text, std::string_view language, std::uint64_t seed, float cfgWeight,
    float temperature, float repetitionPenalty, float minP, float topP,
    std::stop_token stop) const {
  using namespace ChatterboxConstants;
  const std::string code = platform::text::lowercased(language);
  if (!supportedLanguages().contains(code)) throw ChatterboxError::unsupportedLanguage(code);
  const ChatterboxTables& tables = *models_.tables;
  const ChatterboxTables::Voice& voice = *models_.voice;
  std::vector<std::int64_t> tokens{startTextToken};
  const std::vector<std::int64_t> ids =
      models_.tokenizer->encode(ChatterboxTokenizer::prepareText(text), code);
  tokens.insert(tokens.end(), ids.begin(), ids.end());
  tokens.push_back(stopTextToken);
  const auto textCount = static_cast<std::int64_t>(tokens.size());
  const std::int64_t conditioning = voice.condEmb.rows;
  const std::int64_t length = conditioning + textCount + 2;
  if (length > prefillLength) {
    throw ChatterboxError::textTooLong(textCount, prefillLength - 2 - conditioning);
  }
  throwIfMultilingualStopped(stop);

  Output output;
  auto embeds = MLMultiArray::create({2, prefillLength, hiddenSize}, MLMultiArrayDataType::float32);
  for (std::int64_t batch = 0; batch < 2; ++batch) {
    float* rows = embeds->data<float>() + batch * prefillLength * hiddenSize;
    std::copy(voice.condEmb.values.begin(), voice.condEmb.values.end(), rows);
    for (std::int64_t index = 0; index < textCount; ++index) {
      float* destination = rows + (conditioning + index) * hiddenSize;
      if (batch == 0) {
        addRows(tables.textEmb, tokens[static_cast<std::size_t>(index)], tables.textPos, index,
                destination);
      } else {
        std::copy(tables.textPos.row(index), tables.textPos.row(index) + hiddenSize, destination);
      }
    }
    for (std::int64_t position : {conditioning + textCount, conditioning + textCount + 1}) {
      addRows(tables.speechEmb, startSpeechToken, tables.speechPos, 0,
              rows + position * hiddenSize);
    }
  }

  const auto prefillStart = MultilingualClock::now();
  const platform::ml::MLDictionaryFeatureProvider prefillInputs(
      {{"inputs_embeds", MLFeatureValue(embeds)},
       {"input_len", MLFeatureValue(MLMultiArray::create({1}, MLMultiArrayDataType::int32,
                                                         static_cast<double>(length)))}});
  const auto prefillOutputs = models_.prefill->prediction(prefillInputs);
  const std::string missingPrefill = "prefill outputs missing";
  const auto& logitsArray = chatterboxOutput(*prefillOutputs, "logits", missingPrefill);
  const auto& attentionArray = chatterboxOutput(*prefillOutputs, "align_attn", missingPrefill);
  const auto& keysArray = chatterboxOutput(*prefillOutputs, "kv_k", missingPrefill);
  const auto& valuesArray = chatterboxOutput(*prefillOutputs, "kv_v", missingPrefill);
  std::vector<float> logits = readFloatsAtLeast(logitsArray, "logits", 2 * kVocab);
  const std::vector<float> prefillAttention =
      readFloatsAtLeast(attentionArray, "align_attn", static_cast<std::size_t>(length + 5 * kKeys));
  output.prefillSeconds = multilingualSecondsSince(prefillStart);
  throwIfMultilingualStopped(stop);

  const auto state = models_.decode->makeState();
  for (const auto& [name, array] :
       {std::pair<std::string, const MLMultiArray*>{"kv_k_", &keysArray},
        {"kv_v_", &valuesArray}}) {
    // Straight from the output into each layer's state: no flat copy of the whole cache.
    requireValuesAtLeast(*array, name.substr(0, 4), layerCount * kCacheBlock);
    for (int layer = 0; layer < layerCount; ++layer) {
      const std::string tensor = name + platform::text::integerText(layer);
      state->withMultiArray(tensor, [&](MLMultiArray& target) {
        writeFloat16(target, *array, layer * kCacheBlock, kCacheBlock, tensor);
      });
    }
  }
  const auto decodeStart = MultilingualClock::now();

  ChatterboxAlignmentAnalyzer analyzer(static_cast<int>(conditioning),
                                       static_cast<int>(conditioning + textCount), stopSpeechToken);
  std::vector<std::vector<float>> attentionRows{
      meanAttention(prefillAttention, 0, 2 * kKeys, length),
      meanAttention(prefillAttention, 1, 2 * kKeys, length)};
  std::vector<int> history{startSpeechToken};
  std::vector<int> speech;
  std::vector<float> guided;
  TokenSamplingScratch scratch;
  std::uint64_t rngState = seed;
  const int maxNew =
      static_cast<int>(std::min<std::int64_t>(maxNewTokens, maxContextLength - 1 - length));
  auto decodeEmbeds = MLMultiArray::create({2, 1, hiddenSize}, MLMultiArrayDataType::float32);
  auto currentLength = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  const platform::ml::MLDictionaryFeatureProvider decodeInputs(
      {{"inputs_embeds", MLFeatureValue(decodeEmbeds)},
       {"cur_len", MLFeatureValue(currentLength)}});
  for (int step = 0;; ++step) {
    throwIfMultilingualStopped(stop);
    guideLogits(logits, cfgWeight, guided);
    const std::vector<std::span<const float>> rows(attentionRows.begin(), attentionRows.end());
    analyzer.step(guided, rows, history.back());
    const int token = sampleMultilingualToken(guided, history, rngState, temperature,
                                              repetitionPenalty, minP, topP, scratch);
    history.push_back(token);
    if (token == stopSpeechToken) break;
    if (token < speechCodebookSize) speech.push_back(token);
    if (token >= tables.speechEmb.rows) {
      throw ChatterboxError::processingFailed(
          "sampled token " + platform::text::integerText(token) + " has no row in speech_emb");
    }
    float* fed = decodeEmbeds->data<float>();
    addRows(tables.speechEmb, token, tables.speechPos, step + 1, fed);
    std::copy(fed, fed + hiddenSize, fed + hiddenSize);
    const std::int64_t position = length + step;
    currentLength->data<std::int32_t>()[0] = static_cast<std::int32_t>(position);
    const auto decodeOutputs = models_.decode->prediction(decodeInputs, *state);
    const std::string missingDecode = "decode outputs missing";
    logits = readFloatsAtLeast(chatterboxOutput(*decodeOutputs, "logits", missingDecode), "logits",
                               2 * kVocab);
    const std::vector<float> attention =
        readFloatsAtLeast(chatterboxOutput(*decodeOutputs, "align_attn", missingDecode),
                          "align_attn", static_cast<std::size_t>(position + 1 + 2 * kKeys));
    attentionRows.assign(1, meanAttention(attention, 0, kKeys, position + 1));
    if (step + 1 == maxNew) break;
  }
  output.decodeSteps = static_cast<int>(history.size()) - 1;
  output.decodeSeconds = multilingualSecondsSince(decodeStart);
  if (speech.empty()) throw ChatterboxError::processingFailed("no speech tokens generated");
  const auto promptCount = static_cast<std::int64_t>(voice.promptTokens.size());
  if (promptCount + static_cast<std::int64_t>(speech.size()) > flowTokenCount) {
    throw ChatterboxError::generationTooLong(static_cast<std::int64_t>(speech.size()),
                                             flowTokenCount - promptCount);
  }
  output.tokenCount = static_cast<int>(speech.size());
  throwIfMultilingualStopped(stop);

  const auto flowStart = MultilingualClock::now();
  const std::vector<float> mel =
      runChatterboxFlow(*models_.flow, voice, speech, flowTokenCount, rngState);
  output.flowSeconds = multilingualSecondsSince(flowStart);
  throwIfMultilingualStopped(stop);

  const auto vocoderStart = MultilingualClock::now();
  output.samples = runChatterboxVocoder(*models_.vocoder, mel, static_cast<int>(promptCount),
                                        2 * output.tokenCount, vocoderFrameCount, rngState);
  output.vocoderSeconds = multilingualSecondsSince(vocoderStart);
  return output;
}

}  // namespace corvane
