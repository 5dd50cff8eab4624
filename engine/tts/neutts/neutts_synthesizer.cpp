#include "engine/tts/neutts/neutts_synthesizer.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_constants.h"
#include "engine/tts/neutts/neutts_model_arrays.h"
#include "engine/tts/neutts/neutts_prompt.h"
#include "engine/tts/neutts/neutts_sampling.h"
#include "engine/tts/neutts/neutts_synthesis_error.h"
#include "platform/error/error.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/ml/ml_state.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureValue;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using SynthesisClock = std::chrono::steady_clock;

double secondsSince(SynthesisClock::time_point start) {
  return std::chrono::duration<double>(SynthesisClock::now() - start).count();
}

void throwIfStopped(const std::stop_token& stop) {
  if (stop.stop_requested()) throw platform::CancellationError();
}

// The named output as a multi-array, or nothing.
std::shared_ptr<MLMultiArray> outputArray(const platform::ml::MLFeatureProvider& outputs,
                                          std::string_view name) {
  const auto value = outputs.featureValue(name);
  return value ? value->multiArrayValue() : nullptr;
}

std::int64_t sampleOrThrow(const std::vector<float>& logits, int topK,
                           std::optional<std::int64_t> excluded, NeuTtsRandomGenerator& generator,
                           float temperature, const std::string& source) {
  const auto token = sampleTopK(logits, topK, excluded, generator, temperature);
  // Logits that are all NaN leave nothing to feed the decoder.
  if (!token) throw NeuTtsSynthesisError::missingOutput(source);
  return *token;
}

}  // namespace

NeuTtsSynthesizer::Result NeuTtsSynthesizer::synthesize(std::string_view text,
                                                        std::string_view speaker,
                                                        std::string_view emotion, float temperature,
                                                        int topK, std::uint64_t seed,
                                                        std::stop_token stop) const {
  using namespace NeuTtsConstants;
  const auto& known = speakers;
  if (std::find(known.begin(), known.end(), speaker) == known.end()) {
    throw NeuTtsPrompt::PromptError::unknownSpeaker(std::string(speaker));
  }
  if (topK < 1) throw NeuTtsSynthesisError::invalidTopK(topK);
  const NeuTtsPrompt::SpeakerReference reference = NeuTtsPrompt::readSpeakerReference(
      models_.repoDir / ("samples/" + std::string(speaker) + ".json"));
  const NeuTtsBpeTokenizer& tokenizer = *models_.tokenizer;
  const std::vector<std::int64_t> prompt = NeuTtsPrompt::build(tokenizer, text, reference, emotion);
  const auto endToken = tokenizer.tokenId(NeuTtsPrompt::speechGenerationEnd);
  if (!endToken) {
    throw NeuTtsPrompt::PromptError::missingSpecialToken(
        std::string(NeuTtsPrompt::speechGenerationEnd));
  }
  throwIfStopped(stop);

  Result result;
  const auto promptCount = static_cast<std::int64_t>(prompt.size());
  const auto prefillStart = SynthesisClock::now();
  auto inputIds = MLMultiArray::create({1, prefillLength}, MLMultiArrayDataType::int32);
  std::copy(prompt.begin(), prompt.end(), inputIds->data<std::int32_t>());
  const platform::ml::MLDictionaryFeatureProvider prefillInputs(
      {{"input_ids", MLFeatureValue(inputIds)},
       {"input_len", MLFeatureValue(MLMultiArray::create({1}, MLMultiArrayDataType::int32,
                                                         static_cast<double>(promptCount)))}});
  std::vector<float> logits;
  std::shared_ptr<platform::ml::MLState> state;
  {
    // The prefill's caches are the largest arrays of a synthesis: they go as soon as the state
    // holds them.
    const auto prefillOutputs = models_.prefill->prediction(prefillInputs);
    const auto logitsLast = outputArray(*prefillOutputs, "logits_last");
    const auto keys = outputArray(*prefillOutputs, "kv_k");
    const auto values = outputArray(*prefillOutputs, "kv_v");
    if (!logitsLast || !keys || !values) {
      throw NeuTtsSynthesisError::missingOutput("logits_last/kv_k/kv_v");
    }
    result.prefillSeconds = secondsSince(prefillStart);
    throwIfStopped(stop);
    state = models_.decode->makeState();
    loadKvCache(*state, *keys, *values);
    logits = floatArray(*logitsLast);
  }
  const auto decodeStart = SynthesisClock::now();

  auto tokenInput = MLMultiArray::create({1, 1}, MLMultiArrayDataType::int32);
  auto positionInput = MLMultiArray::create({1}, MLMultiArrayDataType::int32);
  const platform::ml::MLDictionaryFeatureProvider decodeInputs(
      {{"input_ids", MLFeatureValue(tokenInput)}, {"cur_len", MLFeatureValue(positionInput)}});
  NeuTtsRandomGenerator generator(seed);
  std::vector<std::int64_t> generated;
  std::string logitsSource = "logits_last";
  for (std::int64_t position = promptCount; position < maxContext - 1;) {
    throwIfStopped(stop);
    const bool endAllowed = generated.size() >= static_cast<std::size_t>(minNewTokens);
    const std::int64_t token = sampleOrThrow(logits, topK, endAllowed ? std::nullopt : endToken,
                                             generator, temperature, logitsSource);
    generated.push_back(token);
    if (token == *endToken) break;
    tokenInput->data<std::int32_t>()[0] = static_cast<std::int32_t>(token);
    positionInput->data<std::int32_t>()[0] = static_cast<std::int32_t>(position);
    const auto decodeOutputs = models_.decode->prediction(decodeInputs, *state);
    const auto next = outputArray(*decodeOutputs, "logits");
    if (!next) throw NeuTtsSynthesisError::missingOutput("logits");
    logits = floatArray(*next);
    logitsSource = "logits";
    ++position;
  }
  result.decodeSteps = static_cast<int>(generated.size());
  result.decodeSeconds = secondsSince(decodeStart);

  const std::vector<std::int64_t> codes = NeuTtsPrompt::speechCodes(generated, tokenizer);
  if (codes.empty()) throw NeuTtsSynthesisError::noSpeechGenerated();
  result.codeCount = static_cast<int>(codes.size());
  throwIfStopped(stop);

  const auto codecStart = SynthesisClock::now();
  result.samples = runCodec(codes);
  result.codecSeconds = secondsSince(codecStart);
  return result;
}

std::vector<float> NeuTtsSynthesizer::runCodec(const std::vector<std::int64_t>& codes) const {
  const auto count = std::min<std::int64_t>(static_cast<std::int64_t>(codes.size()),
                                            NeuTtsConstants::maxCodecCodes);
  auto input = MLMultiArray::create({1, count}, MLMultiArrayDataType::int32);
  std::copy(codes.begin(), codes.begin() + count, input->data<std::int32_t>());
  const platform::ml::MLDictionaryFeatureProvider inputs({{"codes", MLFeatureValue(input)}});
  const auto outputs = models_.codec->prediction(inputs);
  const auto audio = outputArray(*outputs, "audio");
  if (!audio) throw NeuTtsSynthesisError::missingOutput("audio");
  return floatArray(*audio);
}

}  // namespace corvane
