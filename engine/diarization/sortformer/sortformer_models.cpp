#include "engine/diarization/sortformer/sortformer_models.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/diarization/sortformer/sortformer_error.h"
#include "engine/diarization/sortformer/sortformer_log_text.h"
#include "engine/foundation/ane_memory_optimizer.h"
#include "engine/foundation/app_logger.h"
#include "engine/foundation/ml_model_configuration_utils.h"
#include "engine/foundation/system_info.h"
#include "engine/models/download_config.h"
#include "engine/models/model_load_fallback.h"
#include "engine/models/repo.h"
#include "platform/ml/ml_dictionary_feature_provider.h"
#include "platform/ml/ml_feature_value.h"
#include "platform/ml/ml_model.h"
#include "platform/ml/ml_multi_array.h"
#include "platform/text/number_text.h"

namespace corvane {
namespace {

using platform::ml::MLComputeUnits;
using platform::ml::MLMultiArray;
using platform::ml::MLMultiArrayDataType;

const AppLogger& sortformerModelsLog() {
  static const AppLogger logger("SortformerModels");
  return logger;
}

// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> plainDecimal(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view variantCaseName(ModelNames::Sortformer::Variant variant) {
  using ModelNames::Sortformer::Variant;
  switch (variant) {
    case Variant::fastV2:
      return "fastV2";
    case Variant::fastV2_1:
      return "fastV2_1";
    case Variant::balancedV2:
      return "balancedV2";
    case Variant::balancedV2_1:
      return "balancedV2_1";
    case Variant::highContextV2:
      return "highContextV2";
    case Variant::highContextV2_1:
      return "highContextV2_1";
    case Variant::efficientV2_1:
      return "efficientV2_1";
  }
  return "fastV2_1";
}

bool isFloatArray(const MLMultiArray& array) {
  const MLMultiArrayDataType type = array.dataType();
  return type == MLMultiArrayDataType::float32 || type == MLMultiArrayDataType::float16 ||
         type == MLMultiArrayDataType::float64;
}

std::shared_ptr<MLMultiArray> outputArray(const platform::ml::MLFeatureProvider& output,
                                          std::string_view name) {
  const auto value = output.featureValue(name);
  if (!value) return nullptr;
  return value->multiArrayValue();
}

// The first of the two outputs that is a float array, its values in row-major order into
// `values`; false when neither is.
bool floatOutput(const platform::ml::MLFeatureProvider& output, std::string_view preferred,
                 std::string_view fallback, std::vector<float>& values) {
  for (const std::string_view name : {preferred, fallback}) {
    const auto array = outputArray(output, name);
    if (!array || !isFloatArray(*array)) continue;
    values.resize(static_cast<std::size_t>(array->count()));
    if (array->dataType() == MLMultiArrayDataType::float32 && array->isPacked()) {
      std::copy_n(array->data<float>(), values.size(), values.begin());
    } else {
      for (std::int64_t i = 0; i < array->count(); ++i) {
        values[static_cast<std::size_t>(i)] = static_cast<float>(array->value(i));
      }
    }
    return true;
  }
  return false;
}

std::optional<std::int64_t> firstInt32(const platform::ml::MLFeatureProvider& output,
                                       std::string_view preferred, std::string_view fallback) {
  for (const std::string_view name : {preferred, fallback}) {
    const auto array = outputArray(output, name);
    if (!array || array->dataType() != MLMultiArrayDataType::int32 || array->count() < 1) continue;
    return static_cast<std::int64_t>(array->value(0));
  }
  return std::nullopt;
}

void writeLength(MLMultiArray& array, std::int64_t length) {
  array.data<std::int32_t>()[array.memoryOffset(0)] = static_cast<std::int32_t>(length);
}

}  // namespace

SortformerModels::SortformerModels(const SortformerConfig& config,
                                   std::shared_ptr<const platform::ml::MLModel> main,
                                   double compilationDuration)
    : mainModel_(std::move(main)), compilationDuration_(compilationDuration) {
  const ANEMemoryOptimizer optimizer;
  const std::array<std::int64_t, 3> chunkShape{1, config.chunkMelFrames(), config.melFeatures};
  const std::array<std::int64_t, 3> fifoShape{1, config.fifoLen, config.preEncoderDims};
  const std::array<std::int64_t, 3> cacheShape{1, config.spkcacheLen, config.preEncoderDims};
  const std::array<std::int64_t, 1> lengthShape{1};
  chunkArray_ = optimizer.createAlignedArray(chunkShape, MLMultiArrayDataType::float32);
  fifoArray_ = optimizer.createAlignedArray(fifoShape, MLMultiArrayDataType::float32);
  spkcacheArray_ = optimizer.createAlignedArray(cacheShape, MLMultiArrayDataType::float32);
  chunkLengthArray_ = optimizer.createAlignedArray(lengthShape, MLMultiArrayDataType::int32);
  fifoLengthArray_ = optimizer.createAlignedArray(lengthShape, MLMultiArrayDataType::int32);
  spkcacheLengthArray_ = optimizer.createAlignedArray(lengthShape, MLMultiArrayDataType::int32);
  using platform::ml::MLFeatureValue;
  mainInput_ = std::make_shared<const platform::ml::MLDictionaryFeatureProvider>(
      platform::ml::MLDictionaryFeatureProvider::Dictionary{
          {"chunk", MLFeatureValue(chunkArray_)},
          {"chunk_lengths", MLFeatureValue(chunkLengthArray_)},
          {"spkcache", MLFeatureValue(spkcacheArray_)},
          {"spkcache_lengths", MLFeatureValue(spkcacheLengthArray_)},
          {"fifo", MLFeatureValue(fifoArray_)},
          {"fifo_lengths", MLFeatureValue(fifoLengthArray_)}});
}

std::optional<SortformerModels::EmbeddedConfig> SortformerModels::embeddedConfig() const {
  const auto& metadata = mainModel_->modelDescription().metadata.creatorDefined;
  std::array<std::int64_t, 5> values{};
  const std::array<std::string_view, 5> keys{"chunk_len", "chunk_left_context",
                                             "chunk_right_context", "fifo_len", "spkcache_len"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto entry = metadata.find(std::string(keys[i]));
    if (entry == metadata.end()) return std::nullopt;
    const auto value = plainDecimal(entry->second);
    if (!value) return std::nullopt;
    values[i] = *value;
  }
  return EmbeddedConfig{values[0], values[1], values[2], values[3], values[4]};
}

SortformerModels::MainModelOutput SortformerModels::runMainModel(
    std::span<const float> chunk, std::int64_t chunkLength, std::span<const float> spkcache,
    std::int64_t spkcacheLength, std::span<const float> fifo, std::int64_t fifoLength,
    const SortformerConfig& /*config*/) const {
  MainModelOutput output;
  runMainModel(chunk, chunkLength, spkcache, spkcacheLength, fifo, fifoLength, output);
  return output;
}

void SortformerModels::runMainModel(std::span<const float> chunk, std::int64_t chunkLength,
                                    std::span<const float> spkcache, std::int64_t spkcacheLength,
                                    std::span<const float> fifo, std::int64_t fifoLength,
                                    MainModelOutput& result) const {
  const auto fill = [](std::span<const float> values, MLMultiArray& buffer) {
    if (buffer.dataType() != MLMultiArrayDataType::float32) return;
    const std::size_t count = std::min(values.size(), static_cast<std::size_t>(buffer.count()));
    ANEMemoryOptimizer::optimizedCopy(values.first(count), buffer, 0, true);
  };
  fill(chunk, *chunkArray_);
  fill(fifo, *fifoArray_);
  fill(spkcache, *spkcacheArray_);
  writeLength(*chunkLengthArray_, chunkLength);
  writeLength(*fifoLengthArray_, fifoLength);
  writeLength(*spkcacheLengthArray_, spkcacheLength);

  const auto output = mainModel_->prediction(*mainInput_);
  if (!floatOutput(*output, "speaker_preds_out", "speaker_preds", result.predictions)) {
    throw SortformerError(SortformerErrorKind::inferenceFailed,
                          "Missing speaker_preds or speaker_preds_out");
  }
  const auto length =
      firstInt32(*output, "chunk_pre_encoder_lengths_out", "chunk_pre_encoder_lengths");
  if (!length) {
    throw SortformerError(SortformerErrorKind::inferenceFailed,
                          "Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out");
  }
  if (!floatOutput(*output, "chunk_pre_encoder_embs_out", "chunk_pre_encoder_embs",
                   result.chunkEmbeddings)) {
    throw SortformerError(SortformerErrorKind::inferenceFailed,
                          "Missing chunk_pre_encoder_embs_out");
  }
  result.chunkLength = *length;
}

MLComputeUnits SortformerModels::recommendedComputeUnits(const SortformerConfig& config) {
  const double gib = static_cast<double>(SystemInfo::currentHostFacts().physicalMemoryBytes) /
                     static_cast<double>(1ULL << 30);
  return recommendedComputeUnits(config, gib);
}

MLComputeUnits SortformerModels::recommendedComputeUnits(const SortformerConfig& config,
                                                         double physicalMemoryGiB) {
  using ModelNames::Sortformer::Variant;
  const bool largeHead = config.modelVariant == Variant::highContextV2 ||
                         config.modelVariant == Variant::highContextV2_1;
  if (largeHead && config.precision == ModelNames::Sortformer::ModelPrecision::fp16 &&
      physicalMemoryGiB < 8.0) {
    sortformerModelsLog().warning(
        "Loading large fp16 " + std::string(variantCaseName(*config.modelVariant)) + " head on a " +
        sortformerFixedDecimals(physicalMemoryGiB, 1) +
        "GB device with .cpuOnly to avoid the multi-minute ANE compile hang (issue #726). Use "
        "SortformerConfig.precision = .palettized for an ANE-friendly ~330MB build, or pass "
        "computeUnits explicitly to override.");
    return MLComputeUnits::cpuOnly;
  }
  return MLComputeUnits::all;
}

platform::ml::MLModelConfiguration SortformerModels::defaultConfiguration() {
  return MLModelConfigurationUtils::defaultConfiguration(
      std::getenv("CI") != nullptr ? MLComputeUnits::cpuAndNeuralEngine : MLComputeUnits::all);
}

SortformerModels SortformerModels::load(const SortformerConfig& config,
                                        const std::filesystem::path& mainModelPath,
                                        std::optional<MLComputeUnits> computeUnits) {
  sortformerModelsLog().info("Loading Sortformer models from local paths (combined pipeline mode)");
  const auto start = std::chrono::steady_clock::now();
  sortformerModelsLog().info("Compiling main model...");
  const std::filesystem::path compiled = platform::ml::MLModel::compileModel(mainModelPath);
  platform::ml::MLModelConfiguration settings;
  settings.computeUnits = computeUnits.value_or(recommendedComputeUnits(config));
  std::shared_ptr<platform::ml::MLModel> main;
  try {
    main = platform::ml::MLModel::load(compiled, settings);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(compiled.parent_path(), ignored);
    throw;
  }
  // The runtime holds the network in memory; the compiled copy was only a step on the way.
  std::error_code ignored;
  std::filesystem::remove_all(compiled.parent_path(), ignored);
  sortformerModelsLog().info("Loaded main Sortformer model (computeUnits=" +
                             platform::text::integerText(static_cast<int>(settings.computeUnits)) +
                             ")");
  const double elapsed = sortformerSecondsSince(start);
  sortformerModelsLog().info("Models loaded in " + sortformerFixedDecimals(elapsed, 2) + "s");
  return SortformerModels(config, std::move(main), elapsed);
}

SortformerModels SortformerModels::loadFromHuggingFace(
    const SortformerConfig& config, const std::optional<std::filesystem::path>& cacheDirectory,
    std::optional<MLComputeUnits> computeUnits, const ProgressHandler& progressHandler,
    std::stop_token stop) {
  sortformerModelsLog().info("Loading Sortformer models from HuggingFace...");
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path modelsFolder =
      cacheDirectory.value_or(MLModelConfigurationUtils::modelsDirectory());
  const std::optional<std::string> bundle = ModelNames::Sortformer::configModelFile(config);
  if (!bundle) {
    throw SortformerError(SortformerErrorKind::modelLoadFailed,
                          "Unsupported Sortformer configuration");
  }
  sortformerModelsLog().info(
      "Downloading Sortformer models from HuggingFace from bundle: " + *bundle + "...");
  const MLComputeUnits units = computeUnits.value_or(recommendedComputeUnits(config));
  TransferContext context;
  context.stop = std::move(stop);
  const DownloadUtils::LoadedModels loaded =
      ModelHub::loadModels(Repo::sortformer, {*bundle}, modelsFolder, units, *bundle,
                           DownloadConfig::defaultConfig(), progressHandler, context);
  const auto main = loaded.find(*bundle);
  if (main == loaded.end() || !main->second) {
    throw SortformerError(SortformerErrorKind::modelLoadFailed,
                          "Failed to load Sortformer models from HuggingFace");
  }
  const double elapsed = sortformerSecondsSince(start);
  sortformerModelsLog().info("Sortformer models loaded from HuggingFace in " +
                             sortformerFixedDecimals(elapsed, 2) + "s");
  return SortformerModels(config, main->second, elapsed);
}

}  // namespace corvane
