#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>

#include "engine/tts/kokoro/kokoro_ane_multi_array.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_error.h"
#include "platform/error/stop_check.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
namespace A = KokoroAneMultiArray;
using platform::ml::MLComputeUnits;
using platform::ml::MLFeatureProvider;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;
using Shape = std::vector<std::int64_t>;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kMinTokens = 2;
constexpr std::int64_t kMaxTokens = 512;
constexpr std::uint32_t kVocabularySize = 178;
constexpr std::size_t kStyleSize = 256;
constexpr std::size_t kStyleHalf = 128;
constexpr float kMinSpeed = 5.9604645e-8F;  // 2^-24, the smallest positive Float16
constexpr float kMaxSpeed = 65504.0F;       // the largest Float16
constexpr float kMaxDuration = 2000.0F;
constexpr std::int64_t kMaxFrames = 2000;
constexpr std::int64_t kBertWidth = 768;
constexpr std::int64_t kSamplesPerFrame = 600;
constexpr float kGeneratorWeight = 0.0009765625F;  // 1/1024

struct StageModel {
  const char* key;
  const char* stem;
  MLComputeUnits units;
};

constexpr StageModel kStageModels[] = {
    {"Albert", "KokoroAlbert", MLComputeUnits::cpuAndNeuralEngine},
    {"PostAlbert", "KokoroPostAlbert", MLComputeUnits::cpuAndNeuralEngine},
    {"Alignment", "KokoroAlignment", MLComputeUnits::cpuAndNeuralEngine},
    {"Prosody", "KokoroProsody_v2", MLComputeUnits::cpuAndNeuralEngine},
    {"Noise", "KokoroNoise_v2", MLComputeUnits::cpuAndGPU},
    {"Vocoder", "KokoroVocoder", MLComputeUnits::cpuAndNeuralEngine},
    {"Tail", "KokoroTail_v2", MLComputeUnits::cpuAndGPU},
};

void requireValidInput(std::span<const std::int32_t> tokens, std::span<const float> style,
                       float speed) {
  const auto count = static_cast<std::int64_t>(tokens.size());
  const bool tokensValid = count >= kMinTokens && count <= kMaxTokens &&
                           std::all_of(tokens.begin(), tokens.end(), [](std::int32_t token) {
                             return static_cast<std::uint32_t>(token) < kVocabularySize;
                           });
  const bool styleValid =
      style.size() == kStyleSize &&
      std::all_of(style.begin(), style.end(), [](float value) { return std::isfinite(value); });
  const bool speedValid = std::isfinite(speed) && speed >= kMinSpeed && speed <= kMaxSpeed;
  if (!tokensValid || !styleValid || !speedValid) {
    throw KokoroAneV3Error::invalidInput(
        "Expected 2...512 valid tokens, finite 256-value style and positive speed");
  }
}

std::shared_ptr<MLMultiArray> output(const MLFeatureProvider& outputs, const std::string& name) {
  const auto value = outputs.featureValue(name);
  if (!value || value->type() != platform::ml::MLFeatureType::multiArray ||
      !value->multiArrayValue()) {
    throw KokoroAneV3Error::missingOutput(name);
  }
  return value->multiArrayValue();
}

bool hasOutput(const MLFeatureProvider& outputs, const std::string& name) {
  const auto value = outputs.featureValue(name);
  return value && value->type() == platform::ml::MLFeatureType::multiArray &&
         value->multiArrayValue();
}

// The first `count` values of an output; fewer would build a malformed array downstream.
std::vector<float> leadingFloats(const MLMultiArray& array, std::size_t count,
                                 const std::string& name) {
  std::vector<float> values = A::floatsPlain(array);
  if (values.size() < count) throw KokoroAneV3Error::missingOutput(name);
  values.resize(count);
  return values;
}

std::shared_ptr<MLMultiArray> halfCopy(const MLMultiArray& array) {
  return A::convertToFloat16Plain(array.shape(), array);
}

std::shared_ptr<MLMultiArray> singleCopy(const MLMultiArray& array) {
  return A::convertToFloat32Plain(array.shape(), array);
}

std::shared_ptr<MLMultiArray> filled(const Shape& shape, float value, bool half) {
  const auto count =
      std::accumulate(shape.begin(), shape.end(), std::int64_t{1}, std::multiplies<>());
  const std::vector<float> values(static_cast<std::size_t>(count), value);
  return half ? A::makeFloat16Plain(shape, values) : A::makeFloat32Plain(shape, values);
}

std::shared_ptr<MLMultiArray> prefixMask(std::int64_t length, std::int64_t ones) {
  std::vector<float> values(static_cast<std::size_t>(length), 0.0F);
  std::fill(values.begin(), values.begin() + ones, 1.0F);
  return A::makeFloat16Plain(Shape{1, 1, length}, values);
}

std::vector<std::int32_t> durationsFrom(std::span<const float> values) {
  std::vector<std::int32_t> durations;
  durations.reserve(values.size());
  for (const float value : values) {
    if (!std::isfinite(value) || value < 0.0F || value > kMaxDuration) {
      throw KokoroAneV3Error::invalidInput("Invalid predicted durations");
    }
    durations.push_back(std::max<std::int32_t>(1, static_cast<std::int32_t>(std::round(value))));
  }
  return durations;
}

std::optional<std::int64_t> firstBucketHolding(const std::vector<std::int64_t>& buckets,
                                               std::int64_t size) {
  const auto found = std::lower_bound(buckets.begin(), buckets.end(), size);
  if (found == buckets.end()) return std::nullopt;
  return *found;
}

std::shared_ptr<MLMultiArray> converted(const MLMultiArray& array, MLMultiArrayDataType type) {
  return type == MLMultiArrayDataType::float16 ? halfCopy(array) : singleCopy(array);
}

}  // namespace

KokoroAneV3Pipeline::KokoroAneV3Pipeline(const fs::path& baseFolder, const fs::path& fastFolder,
                                         const fs::path& decoderFolder)
    : source_(KokoroAneV3NativeSource::load(fastFolder / "native-source.json")) {
  albertBuckets_ = discoverBuckets(fastFolder, "KokoroAlbert_");
  decoderBuckets_ = discoverBuckets(decoderFolder, "KokoroDecoderPre_");
  if (albertBuckets_.empty() || decoderBuckets_.empty()) {
    throw KokoroAneV3Error::missingModel("Static buckets");
  }
  for (const auto& stage : kStageModels) {
    models_[stage.key] = loadModel(baseFolder, stage.stem, stage.units, true);
  }
  for (const std::int64_t bucket : albertBuckets_) {
    const std::string size = std::to_string(bucket);
    models_["Albert_" + size] =
        loadModel(fastFolder, "KokoroAlbert_" + size, MLComputeUnits::cpuAndNeuralEngine, false);
  }
  for (const std::int64_t bucket : decoderBuckets_) {
    const std::string size = std::to_string(bucket);
    models_["Decoder_" + size] = loadModel(decoderFolder, "KokoroDecoderPre_" + size,
                                           MLComputeUnits::cpuAndNeuralEngine, false);
  }
  models_["SourceGenerator"] =
      loadModel(fastFolder, "KokoroSourceGenerator", MLComputeUnits::cpuAndGPU, false);
}

KokoroAneV3Pipeline::~KokoroAneV3Pipeline() = default;

KokoroAneV3Output KokoroAneV3Pipeline::synthesize(std::span<const std::int32_t> tokens,
                                                  std::span<const float> style, float speed,
                                                  std::stop_token stop) {
  requireValidInput(tokens, style, speed);
  const std::lock_guard lock(lock_);
  return synthesizeLocked(tokens, style, speed, stop);
}

std::shared_ptr<MLFeatureProvider> KokoroAneV3Pipeline::predict(
    const std::string& key, Inputs inputs, std::map<std::string, double>& stageTimes,
    const std::stop_token& stop) const {
  const auto found = models_.find(key);
  if (found == models_.end()) throw KokoroAneV3Error::missingModel(key);
  const auto& model = *found->second;
  const auto start = Clock::now();
  // Each input goes in the element type the model declares, whatever the stage before gave.
  for (auto& [name, array] : inputs) {
    const auto* description = model.modelDescription().input(name);
    if (description == nullptr || !description->multiArrayConstraint) continue;
    const auto declared = description->multiArrayConstraint->dataType;
    const bool floating =
        declared == MLMultiArrayDataType::float16 || declared == MLMultiArrayDataType::float32;
    if (floating && array->dataType() != declared) array = converted(*array, declared);
  }
  platform::throwIfStopped(stop);
  const platform::ml::MLDictionaryFeatureProvider provider(inputs);
  auto outputs = model.prediction(provider);
  stageTimes[key] = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return outputs;
}

KokoroAneV3Output KokoroAneV3Pipeline::synthesizeLocked(std::span<const std::int32_t> tokens,
                                                        std::span<const float> style, float speed,
                                                        const std::stop_token& stop) const {
  KokoroAneV3Output result;
  auto& times = result.stageTimes;
  const auto n = static_cast<std::int64_t>(tokens.size());
  const auto count = static_cast<std::size_t>(n);
  const Shape tokenShape{1, n};
  const Shape styleShape{1, static_cast<std::int64_t>(kStyleHalf)};
  const auto ids = A::makeInt32Plain(tokenShape, tokens);
  const auto mask = A::makeInt32Plain(tokenShape, std::vector<std::int32_t>(count, 1));
  const auto timbre = style.first(kStyleHalf);
  const auto styleS = A::makeFloat16Plain(styleShape, style.subspan(kStyleHalf));
  const auto styleTimbre = A::makeFloat16Plain(styleShape, timbre);
  const float speedValue[] = {speed};
  const auto speedArray = A::makeFloat16Plain(Shape{1}, speedValue);

  std::shared_ptr<MLMultiArray> bertDur;
  if (const auto bucket = firstBucketHolding(albertBuckets_, n)) {
    std::vector<std::int32_t> padded(tokens.begin(), tokens.end());
    padded.resize(static_cast<std::size_t>(*bucket), 0);
    std::vector<std::int32_t> paddedMask(static_cast<std::size_t>(*bucket), 0);
    std::fill(paddedMask.begin(), paddedMask.begin() + n, 1);
    const Shape bucketShape{1, *bucket};
    const auto albert = predict("Albert_" + std::to_string(*bucket),
                                {{"input_ids", A::makeInt32Plain(bucketShape, padded)},
                                 {"attention_mask", A::makeInt32Plain(bucketShape, paddedMask)}},
                                times, stop);
    const auto values = leadingFloats(*output(*albert, "bert_dur"), count * kBertWidth, "bert_dur");
    bertDur = A::makeFloat16Plain(Shape{1, n, kBertWidth}, values);
  } else {
    const auto albert =
        predict("Albert", {{"input_ids", ids}, {"attention_mask", mask}}, times, stop);
    bertDur = halfCopy(*output(*albert, "bert_dur"));
  }

  const auto postAlbert = predict("PostAlbert",
                                  {{"bert_dur", bertDur},
                                   {"input_ids", ids},
                                   {"attention_mask", mask},
                                   {"style_s", styleS},
                                   {"speed", speedArray}},
                                  times, stop);
  result.predictedDurations =
      durationsFrom(leadingFloats(*output(*postAlbert, "duration"), count, "duration"));
  const auto& durations = result.predictedDurations;
  const std::int64_t m = std::accumulate(durations.begin(), durations.end(), std::int64_t{0});
  if (durations.empty() || m < 2 || m > kMaxFrames) {
    throw KokoroAneV3Error::invalidInput("Audio exceeds 2000-frame limit");
  }
  result.acousticFrames = m;
  const auto d = halfCopy(*output(*postAlbert, "d"));
  const auto tEn = halfCopy(*output(*postAlbert, "t_en"));

  const auto alignment =
      predict("Alignment",
              {{"pred_dur", A::makeInt32Plain(tokenShape, durations)}, {"d", d}, {"t_en", tEn}},
              times, stop);
  const auto asr = halfCopy(*output(*alignment, "asr"));
  const auto en = halfCopy(*output(*alignment, "en"));

  const auto prosody = predict("Prosody", {{"en", en}, {"style_s", styleS}}, times, stop);
  const auto rawF0 = output(*prosody, "F0");
  const auto f0Half = halfCopy(*rawF0);
  const auto nHalf = halfCopy(*output(*prosody, "N"));

  std::shared_ptr<MLMultiArray> xPre;
  std::vector<float> waveform;
  bool haveWaveform = false;
  if (const auto bucket = firstBucketHolding(decoderBuckets_, m)) {
    const std::int64_t h = *bucket;
    const auto sourceStart = Clock::now();
    const auto f0 = leadingFloats(*rawF0, static_cast<std::size_t>(2 * m), "F0");
    const auto spectrum = source_.sourceSpectrum(source_.harmonicSource(f0));
    const std::int64_t columns = 120 * m + 1;
    const auto har = A::makeFloat32Plain(Shape{1, 22, columns}, spectrum);
    times["NativeSource"] =
        std::chrono::duration<double, std::milli>(Clock::now() - sourceStart).count();

    const auto decoder = predict("Decoder_" + std::to_string(h),
                                 {{"asr", resizeLastAxis(*asr, h)},
                                  {"F0_curve", resizeLastAxis(*f0Half, 2 * h)},
                                  {"N_pred", resizeLastAxis(*nHalf, 2 * h)},
                                  {"style_timbre", styleTimbre},
                                  {"mask", prefixMask(h, m)}},
                                 times, stop);
    const auto features = resizeLastAxis(*output(*decoder, "features"), 2 * m);

    const auto& generator = *models_.at("SourceGenerator");
    const auto& description = generator.modelDescription();
    Inputs inputs;
    if (description.input("ref_s") != nullptr) {
      inputs = {{"x_pre", features},
                {"har", har},
                {"ref_s", A::makeFloat32Plain(Shape{1, 256}, style)},
                {"mask", filled(Shape{1, 1, 2 * m}, 1.0F, false)},
                {"mask_x10", filled(Shape{1, 1, 20 * m}, 1.0F, false)},
                {"mask_x60", filled(Shape{1, 1, columns}, 1.0F, false)}};
    } else {
      inputs = {{"features", features}, {"har", har}, {"style_timbre", styleTimbre}};
    }
    if (const auto* weights = description.input("weights_x10")) {
      const auto& constraint = weights->multiArrayConstraint;
      const bool lengthLast =
          constraint && constraint->shape.size() > 1 && constraint->shape[1] == 1;
      for (const auto& [name, length] :
           {std::pair<std::string, std::int64_t>{"weights_x10", 20 * m},
            {"weights_x60", columns}}) {
        inputs[name] =
            filled(lengthLast ? Shape{1, 1, length} : Shape{1, length, 1}, kGeneratorWeight, true);
      }
    }
    const auto generated = predict("SourceGenerator", std::move(inputs), times, stop);
    if (hasOutput(*generated, "audio")) {
      waveform = A::floatsPlain(*output(*generated, "audio"));
      haveWaveform = true;
    } else if (hasOutput(*generated, "waveform")) {
      waveform = A::floatsPlain(*output(*generated, "waveform"));
      haveWaveform = true;
    } else {
      xPre = output(*generated, "x_pre");
    }
    result.usedFastVocoder = true;
  } else {
    const auto noise = predict("Noise",
                               {{"F0_curve", singleCopy(*rawF0)},
                                {"style_timbre", A::makeFloat32Plain(styleShape, timbre)}},
                               times, stop);
    const auto source0 = halfCopy(*output(*noise, "x_source_0"));
    const auto source1 = halfCopy(*output(*noise, "x_source_1"));
    const auto vocoder = predict("Vocoder",
                                 {{"asr", asr},
                                  {"F0_curve", f0Half},
                                  {"N_pred", nHalf},
                                  {"style_timbre", styleTimbre},
                                  {"x_source_0", source0},
                                  {"x_source_1", source1}},
                                 times, stop);
    xPre = output(*vocoder, "x_pre");
    result.usedFastVocoder = false;
  }

  if (!haveWaveform) {
    const auto tail = predict("Tail", {{"x_pre", singleCopy(*xPre)}}, times, stop);
    waveform = A::floatsPlain(*output(*tail, "audio"));
  }
  const bool finite = std::all_of(waveform.begin(), waveform.end(),
                                  [](float value) { return std::isfinite(value); });
  if (static_cast<std::int64_t>(waveform.size()) != kSamplesPerFrame * m || !finite) {
    throw KokoroAneV3Error::invalidInput("Invalid audio output");
  }
  result.samples = std::move(waveform);
  return result;
}

}  // namespace corvane
