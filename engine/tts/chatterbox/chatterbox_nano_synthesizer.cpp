#include "engine/tts/chatterbox/chatterbox_nano_synthesizer.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/chatterbox_nano_constants.h"
#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"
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

namespace corvane {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using NanoClock = std::chrono::steady_clock;

constexpr std::int64_t kNanoCacheBlock = std::int64_t{ChatterboxNanoConstants::headCount} *
                                         ChatterboxNanoConstants::maxContextLength *
                                         ChatterboxNanoConstants::headDim;

double nanoSecondsSince(NanoClock::time_point start) {
  return std::chrono::duration<double>(NanoClock::now() - start).count();
}

void throwIfNanoStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

void copyNanoRow(const ChatterboxTable& table, std::int64_t row, float* destination) {
  std::copy(table.row(row), table.row(row) + table.cols, destination);
}

// A sampled token indexes the speech table when it is fed back; a model with more logits than
// the table has rows could otherwise send the read past the table's end.
void checkNanoTokenRow(int token, const ChatterboxTable& speechEmb) {
  if (token < 0 || token >= speechEmb.rows) {
    throw ChatterboxError::processingFailed("sampled token " + platform::text::integerText(token) +
                                            " has no row in speech_emb (" +
                                            platform::text::integerText(speechEmb.rows) + " rows)");
  }
}

}  // namespace

ChatterboxNanoSynthesizer::Output ChatterboxNanoSynthesizer::synthesize(
    std::string_view text, int topK, std::uint64_t seed, float temperature, float topP,
    float repetitionPenalty, std::stop_token stop) const {
  using namespace ChatterboxNanoConstants;
  const ChatterboxTables::Nano& tables = *models_.tables;
  const ChatterboxTables::Voice& voice = *models_.voice;
  const std::vector<std::int64_t> ids =
      models_.tokenizer->encode(ChatterboxNanoTokenizer::prepareText(text));
  const std::int64_t conditioning = voice.condEmb.rows;
  const std::int64_t length = conditioning + static_cast<std::int64_t>(ids.size()) + 1;
  if (length > prefillLength) {
    throw ChatterboxError::textTooLong(static_cast<std::int64_t>(ids.size()),
                                       prefillLength - 1 - conditioning);
  }
  throwIfNanoStopped(stop);

  Output output;
  auto embeds = MLMultiArray::create({1, prefillLength, hiddenSize}, MLMultiArrayDataType::float32);
  float* row = embeds->data<float>();
  std::copy(voice.condEmb.values.begin(), voice.condEmb.values.end(), row);
  row += voice.condEmb.values.size();
  for (std::int64_t id : ids) {
    copyNanoRow(tables.textEmb, id, row);
    row += hiddenSize;
  }
  copyNanoRow(tables.speechEmb, startSpeechToken, row);

  const auto prefillStart = NanoClock::now();
  const platform::ml::MLDictionaryFeatureProvider prefillInputs(
      {{"inputs_embeds", MLFeatureValue(embeds)},
       {"input_len", MLFeatureValue(MLMultiArray::create({1}, MLMultiArrayDataType::int32,
                                                         static_cast<double>(length)))}});
  const auto prefillOutputs = models_.prefill->prediction(prefillInputs);
  const std::string missingPrefill = "prefill outputs missing";
  const auto& logitsArray = chatterboxOutput(*prefillOutputs, "logits", missingPrefill);
  const auto& keysArray = chatterboxOutput(*prefillOutputs, "kv_k", missingPrefill);
  const auto& valuesArray = chatterboxOutput(*prefillOutputs, "kv_v", missingPrefill);
  std::vector<float> scores = readFloatsAtLeast(logitsArray, "logits", 1);
  output.prefillSeconds = nanoSecondsSince(prefillStart);
  throwIfNanoStopped(stop);

  const auto state = models_.decode->makeState();
  for (const auto& [name, array] :
       {std::pair<std::string, const MLMultiArray*>{"kv_k_", &keysArray},
        {"kv_v_", &valuesArray}}) {
    // Straight from the output into each layer's state: no flat copy of the whole cache.
    requireValuesAtLeast(*array, name.substr(0, 4), layerCount * kNanoCacheBlock);
    for (int layer = 0; layer < layerCount; ++layer) {
      const std::string tensor = name + platform::text::integerText(layer);
      state->withMultiArray(tensor, [&](MLMultiArray& target) {
        writeFloat16(target, *array, layer * kNanoCacheBlock, kNanoCacheBlock, tensor);
      });
    }
  }
  const auto decodeStart = NanoClock::now();

  const int stepLimit =
      static_cast<int>(std::min<std::int64_t>(maxContextLength - length - 1, maxNewTokens));
  const std::int64_t codeLimit = ChatterboxNanoOutputCapacities::maxGeneratedTokens(
      models_.capacity, static_cast<std::int64_t>(voice.promptTokens.size()));
  auto decodeEmbeds = MLMultiArray::create({1, 1, hiddenSize}, MLMultiArrayDataType::float32);
  auto currentLength = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  const platform::ml::MLDictionaryFeatureProvider decodeInputs(
      {{"inputs_embeds", MLFeatureValue(decodeEmbeds)},
       {"cur_len", MLFeatureValue(currentLength)}});
  std::vector<int> history;
  std::vector<int> speech;
  TokenSamplingScratch scratch;
  std::uint64_t rngState = seed;
  for (int step = 0;; ++step) {
    throwIfNanoStopped(stop);
    const int token = sampleNanoToken(scores, history, topK, temperature, topP, repetitionPenalty,
                                      rngState, scratch);
    history.push_back(token);
    if (token == stopSpeechToken) break;
    if (token < speechCodebookSize) speech.push_back(token);
    if (static_cast<std::int64_t>(speech.size()) > codeLimit) {
      throw ChatterboxError::generationTooLong(static_cast<std::int64_t>(speech.size()), codeLimit);
    }
    checkNanoTokenRow(token, tables.speechEmb);
    copyNanoRow(tables.speechEmb, token, decodeEmbeds->data<float>());
    currentLength->data<std::int32_t>()[0] = static_cast<std::int32_t>(length + step);
    const auto decodeOutputs = models_.decode->prediction(decodeInputs, *state);
    scores = readFloatsAtLeast(chatterboxOutput(*decodeOutputs, "logits", "decode outputs missing"),
                               "logits", 1);
    if (static_cast<int>(history.size()) == stepLimit) break;
  }
  output.decodeSteps = static_cast<int>(history.size());
  output.decodeSeconds = nanoSecondsSince(decodeStart);
  if (speech.empty()) throw ChatterboxError::processingFailed("no speech tokens generated");
  speech.insert(speech.end(), silenceTokenCount, silenceToken);
  output.tokenCount = static_cast<int>(speech.size());
  throwIfNanoStopped(stop);

  const int tokenSlots = ChatterboxNanoOutputCapacities::flowTokenCount(models_.capacity);
  const auto flowStart = NanoClock::now();
  const std::vector<float> mel =
      runChatterboxFlow(*models_.flow, voice, speech, tokenSlots, rngState);
  output.flowSeconds = nanoSecondsSince(flowStart);
  throwIfNanoStopped(stop);

  const auto vocoderStart = NanoClock::now();
  output.samples = runChatterboxVocoder(
      *models_.vocoder, mel, static_cast<int>(voice.promptTokens.size()),
      2 * static_cast<int>(speech.size()),
      ChatterboxNanoOutputCapacities::melFrameCount(models_.capacity), rngState);
  output.vocoderSeconds = nanoSecondsSince(vocoderStart);
  return output;
}

}  // namespace corvane
