#include "engine/tts/styletts2/styletts2_synthesizer.h"

#include <algorithm>
#include <array>

#include "engine/tts/styletts2/styletts2_constants.h"
#include "engine/tts/styletts2/styletts2_error.h"
#include "engine/tts/styletts2/styletts2_glue_ops.h"
#include "engine/tts/styletts2/styletts2_model_store.h"
#include "engine/tts/styletts2/styletts2_multi_array.h"
#include "engine/tts/styletts2/styletts2_noise_source.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {

namespace {

using platform::ml::MLFeatureProvider;
using platform::ml::MLFeatureType;
using platform::ml::MLModel;
using platform::ml::MLMultiArray;
using Role = StyleTTS2ModelStore::Role;
using Features = std::map<std::string, std::shared_ptr<MLMultiArray>>;
using Shape = std::vector<std::int64_t>;

std::shared_ptr<MLMultiArray> arrayOutput(const MLFeatureProvider& outputs,
                                          const std::string& name) {
  const auto value = outputs.featureValue(name);
  if (!value || value->type() != MLFeatureType::multiArray) return nullptr;
  return value->multiArrayValue();
}

// A one-output stage reads the first output its model lists.
std::shared_ptr<MLMultiArray> singleOutput(const MLModel& model, const MLFeatureProvider& outputs,
                                           const std::string& stage) {
  const auto& descriptions = model.modelDescription().outputDescriptions;
  auto array = descriptions.empty() ? nullptr : arrayOutput(outputs, descriptions.front().name);
  if (!array) throw StyleTTS2Error::inferenceFailed(stage, "no output value");
  return array;
}

// A stage with several outputs takes them in ascending order of their names.
std::vector<std::shared_ptr<MLMultiArray>> sortedOutputs(const MLModel& model,
                                                         const MLFeatureProvider& outputs,
                                                         const std::string& stage,
                                                         std::size_t expected) {
  std::vector<std::string> names;
  for (const auto& description : model.modelDescription().outputDescriptions) {
    names.push_back(description.name);
  }
  std::sort(names.begin(), names.end());
  if (names.size() != expected) {
    throw StyleTTS2Error::inferenceFailed(
        stage, "expected " + platform::text::integerText(static_cast<std::int64_t>(expected)) +
                   " outputs, got " +
                   platform::text::integerText(static_cast<std::int64_t>(names.size())));
  }
  std::vector<std::shared_ptr<MLMultiArray>> arrays;
  for (const std::string& name : names) {
    auto array = arrayOutput(outputs, name);
    if (!array) throw StyleTTS2Error::inferenceFailed(stage, "missing output value(s)");
    arrays.push_back(std::move(array));
  }
  return arrays;
}

// The per-token outputs must hold a whole number of channels for each token, else the products
// below would read past their ends.
std::int64_t channelsPerToken(std::size_t count, std::int64_t tokens, const std::string& stage) {
  if (tokens <= 0 || count == 0 || count % static_cast<std::size_t>(tokens) != 0) {
    throw StyleTTS2Error::invalidTensorShape(
        stage, "C x " + platform::text::integerText(tokens) + " values",
        "count=" + platform::text::integerText(static_cast<std::int64_t>(count)));
  }
  return static_cast<std::int64_t>(count) / tokens;
}

void checkStyle(const std::vector<float>& style, const std::string& stage) {
  if (style.size() != static_cast<std::size_t>(StyleTTS2Constants::styleDim)) {
    throw StyleTTS2Error::invalidTensorShape(
        stage, platform::text::integerText(StyleTTS2Constants::styleDim) + " values",
        "count=" + platform::text::integerText(static_cast<std::int64_t>(style.size())));
  }
}

std::int64_t tokenLengthFor(std::int64_t tokens) {
  if (tokens <= StyleTTS2Constants::defaultTokenLength) {
    return StyleTTS2Constants::defaultTokenLength;
  }
  for (const int bucket : StyleTTS2Constants::tokenBuckets) {
    if (bucket >= tokens) return bucket;
  }
  throw StyleTTS2Error::noBucketAvailable(tokens);
}

}  // namespace

StyleTTS2Synthesizer::StyleTTS2Synthesizer(std::shared_ptr<StyleTTS2ModelStore> store)
    : store_(std::move(store)) {}

std::shared_ptr<MLFeatureProvider> StyleTTS2Synthesizer::predict(const MLModel& model,
                                                                 const Features& features,
                                                                 const std::string& stage) {
  const platform::ml::MLDictionaryFeatureProvider provider(features);
  try {
    return model.prediction(provider);
  } catch (const std::exception& error) {
    throw StyleTTS2Error::inferenceFailed(stage, error.what());
  }
}

std::vector<float> StyleTTS2Synthesizer::synthesize(std::span<const std::int32_t> tokens,
                                                    std::span<const float> referenceMel,
                                                    std::int64_t melFrames, std::uint64_t seed,
                                                    float alpha, float beta) const {
  namespace ops = StyleTTS2GlueOps;
  namespace arrays = StyleTTS2MultiArray;
  const auto T = static_cast<std::int64_t>(tokens.size());
  if (T == 0) throw StyleTTS2Error::invalidTensorShape("tokens", "[1, T] with T >= 1", "[1, 0]");
  const std::int64_t L = tokenLengthFor(T);
  if (L < T) throw StyleTTS2Error::textTooLong(T, L);
  const std::int64_t mels = StyleTTS2Constants::nMels;
  if (melFrames < 1 || static_cast<std::int64_t>(referenceMel.size()) != mels * melFrames) {
    throw StyleTTS2Error::invalidTensorShape(
        "ref_encoder",
        "[1, 1, 80, " + platform::text::integerText(std::max<std::int64_t>(melFrames, 1)) + "]",
        "count=" + platform::text::integerText(static_cast<std::int64_t>(referenceMel.size())));
  }
  const std::vector<float> zeroMask(static_cast<std::size_t>(T), 0.0F);
  const std::array<std::int32_t, 1> inputLength{static_cast<std::int32_t>(T)};

  // Text encoder on the ids as they are.
  const auto textEncoder = store_->model(Role::textEncoder);
  const auto textOutputs =
      predict(*textEncoder,
              {{"tokens", arrays::int32(tokens, Shape{1, T}, "text_encoder")},
               {"input_lengths", arrays::int32(inputLength, Shape{1}, "text_encoder")},
               {"text_mask", arrays::float32(zeroMask, Shape{1, T}, "text_encoder")}},
              "text_encoder");
  const std::vector<float> tEn =
      arrays::floats(*singleOutput(*textEncoder, *textOutputs, "text_encoder"));

  // BERT on the ids padded to the model's length.
  std::vector<std::int32_t> padded(tokens.begin(), tokens.end());
  padded.resize(static_cast<std::size_t>(L), 0);
  std::vector<std::int32_t> attention(static_cast<std::size_t>(L), 0);
  std::fill_n(attention.begin(), T, 1);
  const auto bert = store_->bertModel(T);
  const auto bertOutputs =
      sortedOutputs(*bert,
                    *predict(*bert,
                             {{"tokens", arrays::int32(padded, Shape{1, L}, "bert")},
                              {"attention_mask", arrays::int32(attention, Shape{1, L}, "bert")}},
                             "bert"),
                    "bert", 2);
  const auto& embeddingArray = bertOutputs[0];
  const Shape dEnShape = bertOutputs[1]->shape();
  if (dEnShape.size() != 3 || dEnShape[2] != L) {
    throw StyleTTS2Error::invalidTensorShape("bert.d_en",
                                             "[1, C, " + platform::text::integerText(L) + "]",
                                             styleTTS2ShapeText(dEnShape));
  }
  const std::int64_t C = dEnShape[1];
  const std::vector<float> dEnFull = arrays::floats(*bertOutputs[1]);
  if (static_cast<std::int64_t>(dEnFull.size()) < C * L) {
    throw StyleTTS2Error::invalidTensorShape(
        "bert.d_en", styleTTS2ShapeText(dEnShape),
        "count=" + platform::text::integerText(static_cast<std::int64_t>(dEnFull.size())));
  }
  std::vector<float> dEn(static_cast<std::size_t>(C * T));
  for (std::int64_t c = 0; c < C; ++c) {
    std::copy_n(dEnFull.begin() + c * L, T, dEn.begin() + c * T);
  }

  // Reference style from the reference mel.
  const auto refEncoder = store_->model(Role::refEncoder);
  const auto refOutputs =
      predict(*refEncoder,
              {{"mel", arrays::float32(referenceMel, Shape{1, 1, mels, melFrames}, "ref_encoder")}},
              "ref_encoder");
  const std::vector<float> referenceStyle =
      arrays::floats(*singleOutput(*refEncoder, *refOutputs, "ref_encoder"));
  checkStyle(referenceStyle, "ref_encoder");

  // The style the text asks for, from seeded noise.
  StyleTTS2NoiseSource noise(seed);
  const std::vector<float> noiseInit = noise.gaussians(StyleTTS2Constants::styleDim);
  const std::vector<float> noisesAux = noise.gaussians(4 * StyleTTS2Constants::styleDim);
  const std::int64_t E =
      channelsPerToken(static_cast<std::size_t>(embeddingArray->count()), L, "bert.embedding");
  const auto sampler = store_->samplerModel(T);
  const auto samplerOutputs = predict(
      *sampler,
      {{"noise_init", arrays::float32(noiseInit, Shape{1, 1, StyleTTS2Constants::styleDim},
                                      "fused_diffusion_sampler")},
       {"noises_aux", arrays::float32(noisesAux, Shape{4, 1, 1, StyleTTS2Constants::styleDim},
                                      "fused_diffusion_sampler")},
       {"embedding", arrays::float32(arrays::floats(*embeddingArray), Shape{1, L, E},
                                     "fused_diffusion_sampler")},
       {"features", arrays::float32(referenceStyle, Shape{1, StyleTTS2Constants::styleDim},
                                    "fused_diffusion_sampler")}},
      "fused_diffusion_sampler");
  const std::vector<float> predictedStyle =
      arrays::floats(*singleOutput(*sampler, *samplerOutputs, "fused_diffusion_sampler"));
  checkStyle(predictedStyle, "fused_diffusion_sampler");
  const auto style = ops::blendStyle(predictedStyle, referenceStyle, alpha, beta);
  const Shape halfStyle{1, StyleTTS2Constants::styleHalfDim};

  // Durations, and the alignment that stretches tokens over frames.
  const auto durationModel = store_->model(Role::durationPredictor);
  const auto durationOutputs = sortedOutputs(
      *durationModel,
      *predict(*durationModel,
               {{"d_en", arrays::float32(dEn, Shape{1, C, T}, "duration_predictor")},
                {"s", arrays::float32(style.prosodic, halfStyle, "duration_predictor")},
                {"text_mask", arrays::float32(zeroMask, Shape{1, T}, "duration_predictor")}},
               "duration_predictor"),
      "duration_predictor", 2);
  const std::vector<float> d = arrays::floats(*durationOutputs[0]);
  const std::vector<std::int64_t> durations = ops::durations(*durationOutputs[1]);
  if (static_cast<std::int64_t>(durations.size()) != T) {
    throw StyleTTS2Error::invalidTensorShape("duration_logits", "[1, T, C]",
                                             styleTTS2ShapeText(durationOutputs[1]->shape()));
  }
  const std::int64_t F = ops::frameCount(durations);
  logger_.info("StyleTTS2 alignment: " + platform::text::integerText(T) + " tokens \u2192 " +
               platform::text::integerText(F) + " frames");

  // The aligned features are written straight into the arrays the models read.
  const std::int64_t Cd = channelsPerToken(d.size(), T, "duration_predictor");
  const std::int64_t Ct = channelsPerToken(tEn.size(), T, "text_encoder");
  auto en =
      platform::ml::MLMultiArray::create({1, Cd, F}, platform::ml::MLMultiArrayDataType::float32);
  ops::alignFrames(d, static_cast<std::size_t>(Cd), durations, /*tokenMajor=*/true,
                   {en->data<float>(), static_cast<std::size_t>(en->count())});
  auto asr =
      platform::ml::MLMultiArray::create({1, Ct, F}, platform::ml::MLMultiArrayDataType::float32);
  ops::alignFrames(tEn, static_cast<std::size_t>(Ct), durations, /*tokenMajor=*/false,
                   {asr->data<float>(), static_cast<std::size_t>(asr->count())});

  // Pitch, noise and the harmonic source, then the two decoder halves.
  const auto f0Model = store_->model(Role::fusedF0nHarSource);
  const auto f0Outputs = sortedOutputs(
      *f0Model,
      *predict(
          *f0Model,
          {{"en", en}, {"s", arrays::float32(style.prosodic, halfStyle, "fused_f0n_har_source")}},
          "fused_f0n_har_source"),
      "fused_f0n_har_source", 3);
  const std::vector<float> f0 = arrays::floats(*f0Outputs[0]);
  const std::vector<float> noiseCurve = arrays::floats(*f0Outputs[1]);
  const std::vector<float> harmonicSource = arrays::floats(*f0Outputs[2]);

  const auto decoderPre = store_->model(Role::decoderPre);
  const auto preOutputs =
      predict(*decoderPre,
              {{"asr", asr},
               {"f0_pred",
                arrays::float32(f0, Shape{1, static_cast<std::int64_t>(f0.size())}, "decoder_pre")},
               {"n_pred",
                arrays::float32(noiseCurve, Shape{1, static_cast<std::int64_t>(noiseCurve.size())},
                                "decoder_pre")},
               {"ref", arrays::float32(style.acoustic, halfStyle, "decoder_pre")}},
              "decoder_pre");
  const std::vector<float> xPre =
      arrays::floats(*singleOutput(*decoderPre, *preOutputs, "decoder_pre"));

  const auto decoderUpsample = store_->model(Role::decoderUpsample);
  const auto upsampleOutputs = predict(
      *decoderUpsample,
      {{"x_pre", arrays::float32(xPre, Shape{1, 512, 2 * F}, "decoder_upsample")},
       {"ref", arrays::float32(style.acoustic, halfStyle, "decoder_upsample")},
       {"har_source", arrays::float32(harmonicSource,
                                      Shape{1, 1, static_cast<std::int64_t>(harmonicSource.size())},
                                      "decoder_upsample")}},
      "decoder_upsample");
  std::vector<float> audio =
      arrays::floats(*singleOutput(*decoderUpsample, *upsampleOutputs, "decoder_upsample"));
  const auto trim = static_cast<std::size_t>(StyleTTS2Constants::tailTrimSamples);
  audio.resize(audio.size() > trim ? audio.size() - trim : 0);
  return audio;
}

}  // namespace corvane
