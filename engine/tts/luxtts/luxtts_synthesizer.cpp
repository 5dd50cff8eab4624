#include "engine/tts/luxtts/luxtts_synthesizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/tts/luxtts/luxtts_constants.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "engine/tts/luxtts/luxtts_mel_extractor.h"
#include "engine/tts/luxtts/luxtts_model_io.h"
#include "engine/tts/luxtts/luxtts_model_store.h"
#include "engine/tts/luxtts/luxtts_solver.h"
#include "platform/dsp/vector_ops.h"
#include "platform/ml/ml_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

namespace C = LuxTtsConstants;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

// ln(1e-7) in single precision: what the mel extractor gives for silence, so the vocoder's
// columns past the generated frames read as silence.
constexpr float silentLogMel = -16.118095F;

std::shared_ptr<MLMultiArray> requiredOutput(const platform::ml::MLFeatureProvider& output,
                                             const std::string& name, const std::string& stage,
                                             const std::string& missing) {
  auto array = LuxTtsModelIo::outputArray(output, name);
  if (!array) throw LuxTtsError::inferenceFailed(stage, missing);
  return array;
}

// The sampling stages: token embeddings, the aligned conditions and four decoder steps from
// seeded noise. Returns the H × 100 features in the decoder's scaled domain.
std::vector<float> sampleFeatures(const LuxTtsModelStore& store,
                                  std::span<const LuxTtsTokenId> tokens,
                                  std::span<const float> promptMel, std::int64_t promptFrames,
                                  std::int64_t featuresLength, std::uint64_t seed) {
  const auto tokenCount = static_cast<std::int64_t>(tokens.size());
  const std::int64_t width = C::featDim;
  const auto tokenArray =
      LuxTtsModelIo::makeZeroArray({1, C::maxTokens}, MLMultiArrayDataType::int32);
  const auto tokenMask =
      LuxTtsModelIo::makeZeroArray({1, C::maxTokens}, MLMultiArrayDataType::float32);
  std::copy(tokens.begin(), tokens.end(), tokenArray->data<std::int32_t>());
  std::fill(tokenMask->data<float>() + tokenCount, tokenMask->data<float>() + C::maxTokens, 1.0F);

  const auto encoder = store.textEncoder();
  const auto encoded = LuxTtsModelIo::runModel(
      "TextEncoder", *encoder, {{"tokens", tokenArray}, {"padding_mask", tokenMask}});
  const auto embedsArray =
      requiredOutput(*encoded, "token_embeds", "TextEncoder", "no token_embeds");
  std::vector<float> embeddings(static_cast<std::size_t>((tokenCount + 1) * width));
  LuxTtsModelIo::readFloats(*embedsArray, embeddings, tokenCount + 1, width, "TextEncoder");

  const std::vector<std::int64_t> frameShape{1, C::maxFrames, width};
  const auto textCondition =
      LuxTtsModelIo::makeZeroArray(frameShape, MLMultiArrayDataType::float32);
  const auto speechCondition =
      LuxTtsModelIo::makeZeroArray(frameShape, MLMultiArrayDataType::float32);
  const auto frameMask =
      LuxTtsModelIo::makeZeroArray({1, C::maxFrames}, MLMultiArrayDataType::float32);
  const std::vector<std::int64_t> alignment = LuxTtsSolver::tokensIndex(tokenCount, featuresLength);
  LuxTtsSolver::writeTextCondition(
      embeddings, alignment,
      {textCondition->data<float>(), static_cast<std::size_t>(featuresLength * width)});
  platform::dsp::scale(
      promptMel.first(static_cast<std::size_t>(promptFrames * width)), C::featScale,
      {speechCondition->data<float>(), static_cast<std::size_t>(promptFrames * width)});
  std::fill(frameMask->data<float>() + featuresLength, frameMask->data<float>() + C::maxFrames,
            1.0F);

  const auto active = static_cast<std::size_t>(featuresLength * width);
  // The current sample lives in the decoder's own "x" input: each step updates it in place from
  // the velocity rows, so no step copies the sample or the velocity.
  const auto x = LuxTtsModelIo::makeZeroArray(frameShape, MLMultiArrayDataType::float32);
  const std::span<float> sample(x->data<float>(), active);
  const std::vector<float> initial = LuxTtsSolver::noise(seed, active);
  std::copy(initial.begin(), initial.end(), sample.begin());
  const auto time = LuxTtsModelIo::makeZeroArray({1}, MLMultiArrayDataType::float32);
  const auto guidance = LuxTtsModelIo::makeZeroArray({1}, MLMultiArrayDataType::float32);
  guidance->data<float>()[0] = C::guidanceScale;
  const std::vector<double> schedule = LuxTtsSolver::timeSteps(C::numSteps, C::tShift);
  const auto decoder = store.fmDecoder();
  const std::map<std::string, std::shared_ptr<MLMultiArray>> inputs{
      {"t", time},
      {"x", x},
      {"text_condition", textCondition},
      {"speech_condition", speechCondition},
      {"guidance_scale", guidance},
      {"padding_mask", frameMask}};
  for (int step = 0; step < C::numSteps; ++step) {
    const auto tCur = static_cast<float>(schedule[static_cast<std::size_t>(step)]);
    const auto tNext = static_cast<float>(schedule[static_cast<std::size_t>(step) + 1]);
    time->data<float>()[0] = tCur;
    const std::string stage = "FmDecoder step " + platform::text::integerText(step);
    const auto predicted = LuxTtsModelIo::runModel(stage, *decoder, inputs);
    const auto v = requiredOutput(*predicted, "v", stage, "no v output");
    const LuxTtsModelIo::FloatRows velocity =
        LuxTtsModelIo::floatRows(*v, featuresLength, width, stage);
    for (std::int64_t frame = 0; frame < featuresLength; ++frame) {
      LuxTtsSolver::anchorEulerStep(
          sample.subspan(static_cast<std::size_t>(frame * width), static_cast<std::size_t>(width)),
          {velocity.row(frame), static_cast<std::size_t>(width)}, tCur, tNext,
          step + 1 == C::numSteps);
    }
  }
  return {sample.begin(), sample.end()};
}

}  // namespace

std::string luxTtsFloatText(float value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  std::string text(digits, result.ptr);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return text;
}

LuxTtsSynthesisResult LuxTtsSynthesizer::synthesize(std::span<const LuxTtsTokenId> promptTokens,
                                                    std::span<const LuxTtsTokenId> textTokens,
                                                    std::span<const float> promptSamples,
                                                    std::uint64_t seed, float speed) const {
  if (promptTokens.empty()) throw LuxTtsError::tokenizerFailed("prompt produced no tokens");
  if (textTokens.empty()) throw LuxTtsError::tokenizerFailed("text produced no tokens");
  if (promptSamples.empty()) throw LuxTtsError::invalidPromptAudio("no samples");
  if (!(speed > 0)) {
    throw LuxTtsError::invalidPromptAudio("speed must be > 0 (got " + luxTtsFloatText(speed) + ")");
  }

  std::vector<float> prompt(
      promptSamples.begin(),
      promptSamples.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                  promptSamples.size(), C::maxPromptSamples)));
  const float meanSquare = platform::dsp::meanSquare(prompt);
  if (!(meanSquare > 0)) throw LuxTtsError::invalidPromptAudio("prompt audio is silent");
  const float rms = std::sqrt(meanSquare);
  if (rms < C::targetRms) platform::dsp::scale(prompt, C::targetRms / rms, prompt);

  LuxTtsMelExtractor extractor;
  const std::vector<float> mel = extractor.extract(prompt);
  const auto promptFrames = static_cast<std::int64_t>(mel.size() / C::nMels);
  if (promptFrames == 0)
    throw LuxTtsError::invalidPromptAudio("prompt too short for one mel frame");

  std::vector<LuxTtsTokenId> tokens(promptTokens.begin(), promptTokens.end());
  tokens.insert(tokens.end(), textTokens.begin(), textTokens.end());
  const auto tokenCount = static_cast<std::int64_t>(tokens.size());
  if (tokenCount > C::maxTokens - 1) {
    throw LuxTtsError::inputTooLong("prompt + text tokens " +
                                    platform::text::integerText(tokenCount) + " + pad slot > " +
                                    platform::text::integerText(C::maxTokens));
  }

  const auto estimate = LuxTtsSolver::generatedFrameEstimate(
      promptFrames, static_cast<std::int64_t>(promptTokens.size()),
      static_cast<std::int64_t>(textTokens.size()), static_cast<double>(speed));
  if (!estimate) {
    // A speed so close to zero that the estimate leaves the integers is as much too long.
    throw LuxTtsError::inputTooLong("features length beyond 64-bit integers > " +
                                    platform::text::integerText(C::maxFrames) +
                                    " frames (shorter text or shorter prompt required)");
  }
  // Summed unsigned: an estimate close to the 64-bit limit plus the prompt still reads right.
  const std::uint64_t featuresTotal =
      static_cast<std::uint64_t>(promptFrames) + static_cast<std::uint64_t>(*estimate);
  if (featuresTotal > static_cast<std::uint64_t>(C::maxFrames)) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, featuresTotal);
    throw LuxTtsError::inputTooLong("features length " + std::string(digits, written.ptr) + " > " +
                                    platform::text::integerText(C::maxFrames) +
                                    " frames (shorter text or shorter prompt required)");
  }
  const auto featuresLength = static_cast<std::int64_t>(featuresTotal);
  const std::int64_t generated = featuresLength - promptFrames;
  if (generated < 2) {
    throw LuxTtsError::tokenizerFailed("estimated only " + platform::text::integerText(generated) +
                                       " generated frames — text too short");
  }
  const int largestBucket = C::vocoderBuckets.back();
  if (generated > largestBucket) {
    throw LuxTtsError::inputTooLong("generated frames " + platform::text::integerText(generated) +
                                    " exceed the largest vocoder bucket (" +
                                    platform::text::integerText(largestBucket) + ")");
  }
  const int bucket = *std::find_if(C::vocoderBuckets.begin(), C::vocoderBuckets.end(),
                                   [generated](int size) { return size >= generated; });

  const std::vector<float> features =
      sampleFeatures(*store_, tokens, mel, promptFrames, featuresLength, seed);

  const auto melInput =
      LuxTtsModelIo::makeZeroArray({1, C::nMels, bucket}, MLMultiArrayDataType::float32);
  float* melValues = melInput->data<float>();
  for (std::int64_t channel = 0; channel < C::nMels; ++channel) {
    float* row = melValues + channel * bucket;
    for (std::int64_t column = 0; column < bucket; ++column) {
      row[column] =
          column < generated
              ? features[static_cast<std::size_t>((promptFrames + column) * C::featDim + channel)] *
                    10.0F
              : silentLogMel;
    }
  }
  const auto vocoder = store_->vocoder(bucket);
  const std::string stage = "Vocoder" + platform::text::integerText(bucket);
  const auto output = LuxTtsModelIo::runModel(stage, *vocoder, {{"mel", melInput}});
  const auto audio = requiredOutput(*output, "audio", stage, "no audio output");
  const std::int64_t length = audio->shape().empty() ? audio->count() : audio->shape().back();
  const std::int64_t sampleCount = std::min(length, (generated - 1) * C::hop48k);
  LuxTtsSynthesisResult result;
  result.samples.resize(static_cast<std::size_t>(sampleCount));
  LuxTtsModelIo::readFloats(*audio, result.samples, 1, sampleCount, stage);
  platform::dsp::clip(result.samples, -1.0F, 1.0F, result.samples);
  if (rms < C::targetRms) platform::dsp::scale(result.samples, rms / C::targetRms, result.samples);

  logger_.info("LuxTTS synth: prompt " + platform::text::integerText(promptFrames) +
               " frames, generated " + platform::text::integerText(generated) + " frames (bucket " +
               platform::text::integerText(bucket) + "), " +
               platform::text::integerText(sampleCount) + " samples @48kHz");
  result.sampleRate = C::outputSampleRate;
  result.promptFrames = promptFrames;
  result.generatedFrames = generated;
  result.featuresLength = featuresLength;
  return result;
}

}  // namespace corvane
