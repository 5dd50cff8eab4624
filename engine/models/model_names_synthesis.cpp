#include <array>
#include <cctype>
#include <cstdlib>

#include "engine/models/model_names.h"

namespace corvane::ModelNames {
namespace {

constexpr std::array kSortformerPrecisions{Sortformer::ModelPrecision::fp16,
                                           Sortformer::ModelPrecision::palettized};
constexpr std::array kSortformerVariants{
    Sortformer::Variant::fastV2,        Sortformer::Variant::fastV2_1,
    Sortformer::Variant::balancedV2,    Sortformer::Variant::balancedV2_1,
    Sortformer::Variant::highContextV2, Sortformer::Variant::highContextV2_1,
    Sortformer::Variant::efficientV2_1};
constexpr std::array kLseendVariants{LSEEND::Variant::ami, LSEEND::Variant::callhome,
                                     LSEEND::Variant::dihard2, LSEEND::Variant::dihard3};
constexpr std::array kLseendStepSizes{LSEEND::StepSize::step100ms, LSEEND::StepSize::step200ms,
                                      LSEEND::StepSize::step300ms, LSEEND::StepSize::step400ms,
                                      LSEEND::StepSize::step500ms};
constexpr std::array kSupertonicAneLengths{128, 256, 512};
constexpr std::array kInflectFrameCounts{256, 384, 512, 640, 768, 896, 1024, 2048};
constexpr std::array<std::string_view, 3> kChatterboxAssets{
    Chatterbox::tablesFile, Chatterbox::defaultVoiceFile, Chatterbox::tokenizerFile};
constexpr std::array<std::string_view, 5> kChatterboxNanoAssets{
    ChatterboxNano::tablesFile, ChatterboxNano::defaultVoiceFile, ChatterboxNano::vocabularyFile,
    ChatterboxNano::mergesFile, ChatterboxNano::addedTokensFile};

std::string trimmedLowercase(std::string_view text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

}  // namespace

const NameSet& Diarizer::requiredModels() {
  static const NameSet set = makeNameSet({segmentationFile, embeddingFile});
  return set;
}

const NameSet& OfflineDiarizer::requiredModels() {
  static const NameSet set =
      makeNameSet({segmentationFile, fbankFile, embeddingFile, pldaRhoFile, pldaParametersFile});
  return set;
}

const NameSet& Nemotron3::requiredModels() {
  static const NameSet set = makeNameSet({silenceEmbeddingFile, preEncodeProjectionFile});
  return set;
}

std::span<const Sortformer::ModelPrecision> Sortformer::allModelPrecisions() {
  return kSortformerPrecisions;
}

std::string_view Sortformer::rawValue(ModelPrecision precision) {
  return precision == ModelPrecision::fp16 ? "fp16" : "palettized";
}

std::optional<Sortformer::ModelPrecision> Sortformer::modelPrecisionFromRawValue(
    std::string_view text) {
  for (ModelPrecision precision : kSortformerPrecisions) {
    if (rawValue(precision) == text) return precision;
  }
  return std::nullopt;
}

std::string_view Sortformer::folder(ModelPrecision precision) {
  return precision == ModelPrecision::fp16 ? "v3/fp16" : "v3/palettized";
}

std::span<const Sortformer::Variant> Sortformer::allVariants() { return kSortformerVariants; }

std::string_view Sortformer::modelName(Variant variant) {
  switch (variant) {
    case Variant::fastV2:
      return "Sortformer_v2";
    case Variant::fastV2_1:
      return "Sortformer_v2.1";
    case Variant::balancedV2:
      return "SortformerNvidiaLow_v2";
    case Variant::balancedV2_1:
      return "SortformerNvidiaLow_v2.1";
    case Variant::highContextV2:
      return "SortformerNvidiaHigh_v2";
    case Variant::highContextV2_1:
      return "SortformerNvidiaHigh_v2.1";
    case Variant::efficientV2_1:
      return "SortformerEfficient_v2.1";
  }
  return "Sortformer_v2.1";
}

std::string Sortformer::streamingModelFile(ModelPrecision precision, Variant variant) {
  return std::string(folder(precision)) + "/" + std::string(modelName(variant)) + ".mlmodelc";
}

std::string Sortformer::streamingModelFile(Variant variant, ModelPrecision precision) {
  return streamingModelFile(precision, variant);
}

std::string Sortformer::fp16ModelFile(Variant variant) {
  return streamingModelFile(ModelPrecision::fp16, variant);
}

std::string Sortformer::offlineModelFile(ModelPrecision precision) {
  return std::string(folder(precision)) + "/" + std::string(offlineModel) + ".mlmodelc";
}

const NameSet& Sortformer::requiredModels() {
  static const NameSet set = [] {
    NameSet names;
    for (Variant variant : kSortformerVariants) names.insert(fp16ModelFile(variant));
    return names;
  }();
  return set;
}

std::span<const LSEEND::Variant> LSEEND::allVariants() { return kLseendVariants; }

std::string_view LSEEND::description(Variant variant) {
  switch (variant) {
    case Variant::ami:
      return "ls_eend_ami";
    case Variant::callhome:
      return "ls_eend_ch";
    case Variant::dihard2:
      return "ls_eend_dih2";
    case Variant::dihard3:
      return "ls_eend_dih3";
  }
  return "ls_eend_dih3";
}

Repo LSEEND::repo(Variant variant) {
  switch (variant) {
    case Variant::ami:
      return Repo::lseendAmi;
    case Variant::callhome:
      return Repo::lseendCallHome;
    case Variant::dihard2:
      return Repo::lseendDihard2;
    case Variant::dihard3:
      return Repo::lseendDihard3;
  }
  return Repo::lseendDihard3;
}

std::span<const LSEEND::StepSize> LSEEND::allStepSizes() { return kLseendStepSizes; }

int LSEEND::rawValue(StepSize stepSize) { return static_cast<int>(stepSize); }

std::optional<LSEEND::StepSize> LSEEND::stepSizeFromRawValue(int value) {
  if (value < 1 || value > 5) return std::nullopt;
  return static_cast<StepSize>(value);
}

std::string_view LSEEND::description(StepSize stepSize) {
  switch (stepSize) {
    case StepSize::step100ms:
      return "100ms";
    case StepSize::step200ms:
      return "200ms";
    case StepSize::step300ms:
      return "300ms";
    case StepSize::step400ms:
      return "400ms";
    case StepSize::step500ms:
      return "500ms";
  }
  return "100ms";
}

std::string LSEEND::modelName(StepSize stepSize, Variant variant) {
  return std::string(description(variant)) + "_" + std::string(description(stepSize));
}

std::string LSEEND::modelFile(StepSize stepSize, Variant variant) {
  return std::string(description(stepSize)) + "/" + modelName(stepSize, variant) + ".mlmodelc";
}

std::vector<std::string> LSEEND::modelFiles(Variant variant, StepSize stepSize) {
  return {modelFile(stepSize, variant)};
}

std::vector<std::string> LSEEND::defaultModelFiles() {
  return modelFiles(defaultVariant, defaultStepSize);
}

const NameSet& LSEEND::requiredModels() {
  static const NameSet set = [] {
    NameSet names;
    for (Variant variant : kLseendVariants) {
      for (StepSize stepSize : kLseendStepSizes) names.insert(modelFile(stepSize, variant));
    }
    return names;
  }();
  return set;
}

std::string_view PocketTTS::stepModelFile(PocketTtsPrecision precision) {
  return precision == PocketTtsPrecision::int8 ? flowlmStepV2File : flowlmStepFile;
}

NameSet PocketTTS::requiredModels(PocketTtsPrecision precision, PocketTtsModelPlacement placement) {
  switch (placement) {
    case PocketTtsModelPlacement::gpu:
      return makeNameSet({condPrefillFile, stepModelFile(precision), flowDecoderFusedFile,
                          mimiDecoderFile, constantsFolder});
    case PocketTtsModelPlacement::ane:
      return makeNameSet({condPrefillAneFile, flowlmStepAneFile, flowDecoderFusedFile,
                          mimiDecoderFile, constantsFolder});
    case PocketTtsModelPlacement::aneState:
      return makeNameSet({pocketStateFile, mimiDecoderFile, constantsFolder});
  }
  return {};
}

const NameSet& PocketTTS::defaultRequiredModels() {
  static const NameSet set = requiredModels(PocketTtsPrecision::fp16, PocketTtsModelPlacement::gpu);
  return set;
}

const NameSet& StyleTTS2::requiredModels() {
  static const NameSet set =
      makeNameSet({textEncoderFile, bertFile, refEncoderFile, diffusionSamplerFile,
                   durationPredictorFile, f0nHarSourceFile, decoderPreFile, decoderUpsampleFile});
  return set;
}

const NameSet& StyleTTS2::allModels() {
  static const NameSet set = [] {
    NameSet names = requiredModels();
    for (int length : {64, 128, 256}) names.merge(bucketModels(length));
    return names;
  }();
  return set;
}

NameSet StyleTTS2::bucketModels(int bucketLength) {
  if (bucketLength != 64 && bucketLength != 128 && bucketLength != 256) return {};
  const std::string length = std::to_string(bucketLength);
  return {"bert_fp16_t" + length + ".mlmodelc",
          "fused_diffusion_sampler_fp16_t" + length + ".mlmodelc"};
}

const NameSet& Supertonic3::defaultModels() {
  static const NameSet set = makeNameSet(
      {textEncoderFile, durationPredictorFile, defaultVectorEstimatorFile, vocoderFile});
  return set;
}

const NameSet& Supertonic3::defaultFiles() {
  static const NameSet set = [] {
    NameSet names = defaultModels();
    names.insert(assetFiles().begin(), assetFiles().end());
    return names;
  }();
  return set;
}

const NameSet& Supertonic3::baseModels() {
  static const NameSet set = makeNameSet({textEncoderFile, durationPredictorFile, vocoderFile});
  return set;
}

const NameSet& Supertonic3::assetFiles() {
  static const NameSet set = makeNameSet({configFile, unicodeIndexerFile});
  return set;
}

std::span<const int> Supertonic3::aneLengths() { return kSupertonicAneLengths; }

std::string Supertonic3::vectorEstimatorName(const std::optional<std::string>& suffix,
                                             std::optional<int> length) {
  std::string name(vectorEstimator);
  if (length) name += "_L" + std::to_string(*length);
  if (suffix) name += "_" + *suffix;
  return name;
}

std::string Supertonic3::vectorEstimatorFile(const std::optional<std::string>& suffix,
                                             std::optional<int> length) {
  const std::string file = vectorEstimatorName(suffix, length) + ".mlmodelc";
  if (!suffix && !length) return file;
  return std::string(variantsFolder) + "/" + file;
}

NameSet Supertonic3::requiredModels(const std::optional<std::string>& variant) {
  NameSet names = baseModels();
  names.insert(assetFiles().begin(), assetFiles().end());
  if (variant && variant->starts_with("dyn-")) {
    names.insert(vectorEstimatorFile(variant->substr(4), std::nullopt));
  } else if (variant && variant->starts_with("ane-")) {
    for (int length : kSupertonicAneLengths) {
      names.insert(vectorEstimatorFile(variant->substr(4), length));
    }
  } else {
    names.emplace(defaultVectorEstimatorFile);
  }
  return names;
}

std::string Inflect::synthesizerFile(int frames) {
  return "synthesizer_f" + std::to_string(frames) + ".mlmodelc";
}

const NameSet& Inflect::requiredModels() {
  static const NameSet set = [] {
    NameSet names = makeNameSet({encoderFile});
    for (int frames : kInflectFrameCounts) names.insert(synthesizerFile(frames));
    return names;
  }();
  return set;
}

const NameSet& Paradee::requiredModels() {
  static const NameSet set = makeNameSet({textModelFile, acousticModelFile, vocabularyFile});
  return set;
}

std::optional<std::string> LuxTts::environmentBackend() {
  const char* value = std::getenv("CORVANE_LUXTTS_VARIANT");
  if (value == nullptr) return std::nullopt;
  std::string backend = trimmedLowercase(value);
  if (backend == gpuBackend || backend == aneBackend) return backend;
  return std::nullopt;
}

std::string LuxTts::defaultBackend() {
  return environmentBackend().value_or(std::string(gpuBackend));
}

std::string LuxTts::textEncoderFile(std::string_view backend) {
  return std::string(backend) + "/TextEncoder.mlmodelc";
}

std::string LuxTts::fmDecoderFile(std::string_view backend) {
  return std::string(backend) + "/FmDecoder.mlmodelc";
}

NameSet LuxTts::requiredModels(const std::optional<std::string>& backend) {
  const std::string folder = backend.value_or(defaultBackend());
  NameSet names = makeNameSet({vocoder282File, vocoder555File, tokensFile, configFile});
  names.insert(textEncoderFile(folder));
  names.insert(fmDecoderFile(folder));
  return names;
}

const NameSet& MultilingualG2P::requiredModels() {
  static const NameSet set = makeNameSet({encoderFile, decoderFile});
  return set;
}

const NameSet& G2P::requiredModels() {
  static const NameSet set = makeNameSet({encoderFile, decoderFile, vocabularyFile});
  return set;
}

const NameSet& KokoroAne::requiredModels() {
  static const NameSet set = makeNameSet(
      {albertFile, postAlbertFile, alignmentFile, prosodyFile, noiseFile, vocoderFile, tailFile});
  return set;
}

NameSet KokoroAne::requiredModelsEnglish() {
  NameSet names = requiredModels();
  names.merge(makeNameSet({vocabularyFile, defaultVoiceFile}));
  return names;
}

NameSet KokoroAne::requiredModelsChinese() {
  NameSet names = requiredModels();
  names.merge(makeNameSet({vocabularyFile, chineseVoiceFile, g2pwModelFile}));
  return names;
}

NameSet KokoroAne::requiredModelsJapanese() {
  NameSet names = requiredModels();
  names.merge(makeNameSet({vocabularyFile, japaneseVoiceFile}));
  return names;
}

const NameSet& NeuTts::requiredModels() {
  static const NameSet set = makeNameSet({prefillModelFile, decodeModelFile, codecDecoderFile});
  return set;
}

const NameSet& Chatterbox::requiredModels() {
  static const NameSet set =
      makeNameSet({prefillModelFile, decodeModelFile, flowModelFile, vocoderModelFile});
  return set;
}

std::span<const std::string_view> Chatterbox::assetFiles() { return kChatterboxAssets; }

const NameSet& ChatterboxNano::requiredModels() {
  static const NameSet set =
      makeNameSet({prefillModelFile, decodeModelFile, flowModelFile, vocoderModelFile});
  return set;
}

std::span<const std::string_view> ChatterboxNano::assetFiles() { return kChatterboxNanoAssets; }

std::span<const std::string_view> ChatterboxNano::extendedRequiredModels() {
  static constexpr std::array<std::string_view, 4> models{
      prefillModelFile, decodeModelFile, extendedFlowModelFile, extendedVocoderModelFile};
  return models;
}

NameSet ChatterboxNano::requiredModelsForCapacity(ChatterboxNanoOutputCapacity capacity) {
  if (capacity == ChatterboxNanoOutputCapacity::standard) return requiredModels();
  const auto extended = extendedRequiredModels();
  return makeNameSet({extended[0], extended[1], extended[2], extended[3]});
}

}  // namespace corvane::ModelNames
