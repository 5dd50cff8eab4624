#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/engine_variants.h"
#include "engine/models/repo.h"

namespace corvane {

// Encoder precision of the Parakeet TDT v3 model; the raw value is the download's variant text.
enum class ParakeetEncoderPrecision { int8, int8V2, int4 };
std::span<const ParakeetEncoderPrecision> allParakeetEncoderPrecisions();
std::string_view rawValue(ParakeetEncoderPrecision precision);
std::optional<ParakeetEncoderPrecision> parakeetEncoderPrecisionFromRawValue(std::string_view text);
std::string_view encoderFile(ParakeetEncoderPrecision precision);

// The names in each model family's folder and the sets that must be present before it loads.
// Every name is a path relative to the repository's local folder; a compiled model is a folder
// "<base>.mlmodelc". Constant sets are built once, on first use; operations build new sets.
namespace ModelNames {

using NameSet = std::set<std::string>;

NameSet makeNameSet(std::initializer_list<std::string_view> names);

namespace CuaS1Forms {
inline constexpr std::string_view model = "cua_s1_forms_fp16_options32";
inline constexpr std::string_view modelFile = "cua_s1_forms_fp16_options32.mlmodelc";
const NameSet& requiredModels();
}  // namespace CuaS1Forms

namespace Diarizer {
inline constexpr std::string_view segmentation = "pyannote_segmentation";
inline constexpr std::string_view embedding = "wespeaker_v2";
inline constexpr std::string_view segmentationFile = "pyannote_segmentation.mlmodelc";
inline constexpr std::string_view embeddingFile = "wespeaker_v2.mlmodelc";
const NameSet& requiredModels();
}  // namespace Diarizer

namespace OfflineDiarizer {
inline constexpr std::string_view segmentation = "Segmentation";
inline constexpr std::string_view fbank = "FBank";
inline constexpr std::string_view embedding = "Embedding";
inline constexpr std::string_view pldaRho = "PldaRho";
inline constexpr std::string_view pldaParametersFile = "plda-parameters.json";
inline constexpr std::string_view segmentationFile = "Segmentation.mlmodelc";
inline constexpr std::string_view fbankFile = "FBank.mlmodelc";
inline constexpr std::string_view embeddingFile = "Embedding.mlmodelc";
inline constexpr std::string_view pldaRhoFile = "PldaRho.mlmodelc";
const NameSet& requiredModels();
}  // namespace OfflineDiarizer

namespace ASR {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view jointDecision = "JointDecision";
inline constexpr std::string_view ctcHead = "CtcHead";
inline constexpr std::string_view vocabularyFile = "parakeet_vocab.json";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoder.mlmodelc";
inline constexpr std::string_view jointDecisionFile = "JointDecision.mlmodelc";
inline constexpr std::string_view jointDecisionV3File = "JointDecisionv3.mlmodelc";
inline constexpr std::string_view encoderV2File = "Encoder_v2.mlmodelc";
inline constexpr std::string_view encoderInt4File = "EncoderInt4.mlmodelc";
inline constexpr std::string_view ctcHeadFile = "CtcHead.mlmodelc";
const NameSet& requiredModelsV2();
const NameSet& requiredModelsTdtCtc110m();
NameSet requiredModels(ParakeetEncoderPrecision precision);
}  // namespace ASR

namespace CTC {
inline constexpr std::string_view melSpectrogram = "MelSpectrogram";
inline constexpr std::string_view audioEncoder = "AudioEncoder";
inline constexpr std::string_view melSpectrogramFile = "MelSpectrogram.mlmodelc";
inline constexpr std::string_view audioEncoderFile = "AudioEncoder.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
const NameSet& requiredModels();
}  // namespace CTC

namespace SenseVoice {
inline constexpr std::string_view preprocessor = "SenseVoicePreprocessor";
inline constexpr std::string_view model = "SenseVoiceSmall";
inline constexpr std::string_view modelInt8 = "SenseVoiceSmall_int8";
inline constexpr std::string_view modelFp32 = "SenseVoiceSmall_fp32";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view preprocessorFile = "SenseVoicePreprocessor.mlmodelc";
inline constexpr std::string_view modelFile = "SenseVoiceSmall.mlmodelc";
inline constexpr std::string_view modelInt8File = "SenseVoiceSmall_int8.mlmodelc";
inline constexpr std::string_view modelFp32File = "SenseVoiceSmall_fp32.mlmodelc";
const NameSet& requiredModels();
NameSet requiredModelsForVariant(const std::optional<std::string>& variant);
}  // namespace SenseVoice

namespace CampPlus {
inline constexpr std::string_view preprocessor = "CamPlusPreprocessor";
inline constexpr std::string_view model = "CamPlusPlus";
inline constexpr std::string_view preprocessorFile = "CamPlusPreprocessor.mlmodelc";
inline constexpr std::string_view modelFile = "CamPlusPlus.mlmodelc";
const NameSet& requiredModels();
}  // namespace CampPlus

namespace FsmnVad {
inline constexpr std::string_view preprocessor = "FsmnVadPreprocessor";
inline constexpr std::string_view model = "FsmnVad";
inline constexpr std::string_view preprocessorFile = "FsmnVadPreprocessor.mlmodelc";
inline constexpr std::string_view modelFile = "FsmnVad.mlmodelc";
const NameSet& requiredModels();
}  // namespace FsmnVad

namespace Canary {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view projection = "Projection";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view encoderInt4 = "EncoderInt4";
inline constexpr std::string_view encoderInt8 = "EncoderInt8";
inline constexpr std::string_view decoder = "Decoder";
inline constexpr std::string_view decoderInt4 = "DecoderInt4";
inline constexpr std::string_view decoderInt8 = "DecoderInt8";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view projectionFile = "Projection.mlmodelc";
NameSet requiredModels(CanaryPrecision precision);
}  // namespace Canary

namespace ParaformerZh {
inline constexpr std::string_view preprocessor = "ParaformerPreprocessor";
inline constexpr std::string_view encoder = "ParaformerEncoder";
inline constexpr std::string_view encoderInt8 = "ParaformerEncoder_int8";
inline constexpr std::string_view cifAlphas = "ParaformerCifAlphas";
inline constexpr std::string_view decoder = "ParaformerDecoder";
inline constexpr std::string_view decoderInt8 = "ParaformerDecoder_int8";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view preprocessorFile = "ParaformerPreprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "ParaformerEncoder.mlmodelc";
inline constexpr std::string_view encoderInt8File = "ParaformerEncoder_int8.mlmodelc";
inline constexpr std::string_view cifAlphasFile = "ParaformerCifAlphas.mlmodelc";
inline constexpr std::string_view decoderFile = "ParaformerDecoder.mlmodelc";
inline constexpr std::string_view decoderInt8File = "ParaformerDecoder_int8.mlmodelc";
const NameSet& requiredModels();
}  // namespace ParaformerZh

namespace TDTJa {
inline constexpr std::string_view preprocessor = "Preprocessor";
inline constexpr std::string_view encoder = "Encoder";
inline constexpr std::string_view decoder = "Decoderv2";
inline constexpr std::string_view joint = "Jointerv2";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view preprocessorFile = "Preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "Encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "Decoderv2.mlmodelc";
inline constexpr std::string_view jointFile = "Jointerv2.mlmodelc";
const NameSet& requiredModels();
}  // namespace TDTJa

namespace VAD {
inline constexpr std::string_view model = "silero-vad-unified-256ms-v6.2.1";
inline constexpr std::string_view modelFile = "silero-vad-unified-256ms-v6.2.1.mlmodelc";
const NameSet& requiredModels();
}  // namespace VAD

namespace LocalVQE {
std::string compiledModelFile(LocalVqeVariant variant, LocalVqeChunk chunk);
std::string variantTag(LocalVqeVariant variant, LocalVqeChunk chunk);
NameSet allModelFiles();
NameSet requiredModels(const std::optional<std::string>& variant);
}  // namespace LocalVQE

namespace ParakeetEOU {
inline constexpr std::string_view encoder = "streaming_encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view jointDecision = "joint_decision";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view encoderFile = "streaming_encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointDecisionFile = "joint_decision.mlmodelc";
const NameSet& requiredModels();
}  // namespace ParakeetEOU

namespace NemotronStreaming {
inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";
inline constexpr std::string_view tokenizerFile = "tokenizer.json";
inline constexpr std::string_view metadataFile = "metadata.json";
inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
inline constexpr std::string_view plainEncoderFile = "encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";
inline constexpr std::string_view decoderJointFile = "decoder_joint.mlmodelc";
inline constexpr std::string_view encoderFile = "encoder/encoder_int8.mlmodelc";
const NameSet& requiredModels();
}  // namespace NemotronStreaming

namespace ParakeetUnified {
inline constexpr std::string_view defaultStreamingEncoderInt8File =
    "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc";
inline constexpr std::string_view defaultStreamingEncoderFp16File =
    "parakeet_unified_encoder_streaming_70_13_13.mlmodelc";
inline constexpr std::string_view offlineEncoderInt8File = "parakeet_unified_encoder_int8.mlmodelc";
inline constexpr std::string_view offlineEncoderFp16File = "parakeet_unified_encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "parakeet_unified_decoder.mlmodelc";
inline constexpr std::string_view jointDecisionFile =
    "parakeet_unified_joint_decision_single_step.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view metadataFile = "metadata.json";
std::string offlineEncoderFile(UnifiedEncoderPrecision precision);
// `chunkConfiguration` is the recognizer's configuration name, such as "70_13_13".
std::string streamingEncoderFile(UnifiedEncoderPrecision precision,
                                 std::string_view chunkConfiguration);
NameSet requiredModels(const std::optional<std::string>& variant);
}  // namespace ParakeetUnified

namespace NemotronMultilingualStreaming {
inline constexpr std::string_view preprocessor = "preprocessor";
inline constexpr std::string_view encoder = "encoder";
inline constexpr std::string_view decoder = "decoder";
inline constexpr std::string_view joint = "joint";
inline constexpr std::string_view tokenizerFile = "tokenizer.json";
inline constexpr std::string_view metadataFile = "metadata.json";
inline constexpr std::string_view preprocessorFile = "preprocessor.mlmodelc";
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
inline constexpr std::string_view decoderFile = "decoder.mlmodelc";
inline constexpr std::string_view jointFile = "joint.mlmodelc";
inline constexpr std::string_view preprocessorPackage = "preprocessor.mlpackage";
inline constexpr std::string_view encoderPackage = "encoder.mlpackage";
inline constexpr std::string_view decoderPackage = "decoder.mlpackage";
inline constexpr std::string_view jointPackage = "joint.mlpackage";
}  // namespace NemotronMultilingualStreaming

namespace Nemotron3 {
inline constexpr std::string_view silenceEmbeddingFile = "learnable_sil_emb.bin";
inline constexpr std::string_view preEncodeProjectionFile = "pre_encode_proj_t.bin";
inline constexpr std::string_view weightsVersion = "ga-2026-09-23";
inline constexpr std::string_view weightsMarkerFile = ".corvane-nemotron3-weights";
const NameSet& requiredModels();
}  // namespace Nemotron3

namespace Sortformer {
enum class ModelPrecision { fp16, palettized };
std::span<const ModelPrecision> allModelPrecisions();
std::string_view rawValue(ModelPrecision precision);
std::optional<ModelPrecision> modelPrecisionFromRawValue(std::string_view text);
std::string_view folder(ModelPrecision precision);

enum class Variant {
  fastV2,
  fastV2_1,
  balancedV2,
  balancedV2_1,
  highContextV2,
  highContextV2_1,
  efficientV2_1
};
std::span<const Variant> allVariants();
std::string_view modelName(Variant variant);

inline constexpr std::string_view defaultPrecisionFolder = "v3/fp16";
inline constexpr Variant defaultVariant = Variant::fastV2_1;
inline constexpr std::string_view defaultModelFile = "v3/fp16/Sortformer_v2.1.mlmodelc";
inline constexpr std::string_view offlineModel = "SortformerOffline_v2.1";

std::string streamingModelFile(ModelPrecision precision, Variant variant);
std::string streamingModelFile(Variant variant, ModelPrecision precision);
std::string fp16ModelFile(Variant variant);
std::string offlineModelFile(ModelPrecision precision);
const NameSet& requiredModels();
}  // namespace Sortformer

namespace LSEEND {
enum class Variant { ami, callhome, dihard2, dihard3 };
std::span<const Variant> allVariants();
std::string_view description(Variant variant);
Repo repo(Variant variant);

enum class StepSize { step100ms = 1, step200ms, step300ms, step400ms, step500ms };
std::span<const StepSize> allStepSizes();
int rawValue(StepSize stepSize);
std::optional<StepSize> stepSizeFromRawValue(int value);
std::string_view description(StepSize stepSize);

inline constexpr Variant defaultVariant = Variant::dihard3;
inline constexpr StepSize defaultStepSize = StepSize::step100ms;

std::string modelName(StepSize stepSize, Variant variant);
std::string modelFile(StepSize stepSize, Variant variant);
std::vector<std::string> modelFiles(Variant variant, StepSize stepSize);
std::vector<std::string> defaultModelFiles();
const NameSet& requiredModels();
}  // namespace LSEEND

namespace PocketTTS {
inline constexpr std::string_view condStep = "cond_step";
inline constexpr std::string_view condPrefill = "cond_prefill";
inline constexpr std::string_view flowlmStep = "flowlm_step";
inline constexpr std::string_view flowlmStepV2 = "flowlm_stepv2";
inline constexpr std::string_view flowDecoder = "flow_decoder";
inline constexpr std::string_view flowDecoderFused = "flow_decoder_fused";
inline constexpr std::string_view flowlmStepAne = "flowlm_step_ane";
inline constexpr std::string_view condPrefillAne = "cond_prefill_ane";
inline constexpr std::string_view pocketState = "pocket_state";
inline constexpr std::string_view mimiDecoder = "mimi_decoder";
inline constexpr std::string_view mimiEncoderV2 = "mimi_encoderv2";
inline constexpr std::string_view mimiEncoderV3 = "mimi_encoderv3";
// The functions of the stateful multifunction model "pocket_state.mlmodelc".
namespace StateFunction {
inline constexpr std::string_view writeState = "write_state";
inline constexpr std::string_view prefill = "prefill";
inline constexpr std::string_view generate = "generate";
}  // namespace StateFunction
inline constexpr std::string_view condStepFile = "cond_step.mlmodelc";
inline constexpr std::string_view condPrefillFile = "cond_prefill.mlmodelc";
inline constexpr std::string_view flowlmStepFile = "flowlm_step.mlmodelc";
inline constexpr std::string_view flowlmStepV2File = "flowlm_stepv2.mlmodelc";
inline constexpr std::string_view flowDecoderFile = "flow_decoder.mlmodelc";
inline constexpr std::string_view flowDecoderFusedFile = "flow_decoder_fused.mlmodelc";
inline constexpr std::string_view flowlmStepAneFile = "flowlm_step_ane.mlmodelc";
inline constexpr std::string_view condPrefillAneFile = "cond_prefill_ane.mlmodelc";
inline constexpr std::string_view pocketStateFile = "pocket_state.mlmodelc";
inline constexpr std::string_view mimiDecoderFile = "mimi_decoder.mlmodelc";
inline constexpr std::string_view mimiEncoderV2File = "mimi_encoderv2.mlmodelc";
inline constexpr std::string_view mimiEncoderV3File = "mimi_encoderv3.mlmodelc";
inline constexpr std::string_view constantsFolder = "constants_bin";
inline constexpr std::string_view speakerProjectionFile = "speaker_proj_weight.bin";
inline constexpr std::string_view encoderRecoverPinvFile = "encoder_recover_pinv.bin";
const NameSet& defaultRequiredModels();
std::string_view stepModelFile(PocketTtsPrecision precision);
NameSet requiredModels(PocketTtsPrecision precision,
                       PocketTtsModelPlacement placement = PocketTtsModelPlacement::gpu);
}  // namespace PocketTTS

namespace StyleTTS2 {
inline constexpr std::string_view textEncoder = "text_encoder_fp16";
inline constexpr std::string_view textEncoderFile = "text_encoder_fp16.mlmodelc";
inline constexpr std::string_view bert = "bert_fp16";
inline constexpr std::string_view bertFile = "bert_fp16.mlmodelc";
inline constexpr std::string_view bertT64File = "bert_fp16_t64.mlmodelc";
inline constexpr std::string_view bertT128File = "bert_fp16_t128.mlmodelc";
inline constexpr std::string_view bertT256File = "bert_fp16_t256.mlmodelc";
inline constexpr std::string_view refEncoder = "ref_encoder_fp16";
inline constexpr std::string_view refEncoderFile = "ref_encoder_fp16.mlmodelc";
inline constexpr std::string_view diffusionSampler = "fused_diffusion_sampler_fp16";
inline constexpr std::string_view diffusionSamplerFile = "fused_diffusion_sampler_fp16.mlmodelc";
inline constexpr std::string_view diffusionSamplerT64File =
    "fused_diffusion_sampler_fp16_t64.mlmodelc";
inline constexpr std::string_view diffusionSamplerT128File =
    "fused_diffusion_sampler_fp16_t128.mlmodelc";
inline constexpr std::string_view diffusionSamplerT256File =
    "fused_diffusion_sampler_fp16_t256.mlmodelc";
inline constexpr std::string_view durationPredictor = "duration_predictor_fp16";
inline constexpr std::string_view durationPredictorFile = "duration_predictor_fp16.mlmodelc";
inline constexpr std::string_view f0nHarSource = "fused_f0n_har_source";
inline constexpr std::string_view f0nHarSourceFile = "fused_f0n_har_source.mlmodelc";
inline constexpr std::string_view decoderPre = "decoder_pre_fp16";
inline constexpr std::string_view decoderPreFile = "decoder_pre_fp16.mlmodelc";
inline constexpr std::string_view decoderUpsample = "decoder_upsample_fp16";
inline constexpr std::string_view decoderUpsampleFile = "decoder_upsample_fp16.mlmodelc";
const NameSet& requiredModels();
const NameSet& allModels();
// The two files of a length bucket (64, 128 or 256); empty for any other length.
NameSet bucketModels(int bucketLength);
}  // namespace StyleTTS2

namespace Supertonic3 {
inline constexpr std::string_view textEncoder = "TextEncoder";
inline constexpr std::string_view durationPredictor = "DurationPredictor";
inline constexpr std::string_view vectorEstimator = "VectorEstimator";
inline constexpr std::string_view vocoder = "Vocoder";
inline constexpr std::string_view textEncoderFile = "TextEncoder.mlmodelc";
inline constexpr std::string_view durationPredictorFile = "DurationPredictor.mlmodelc";
inline constexpr std::string_view defaultVectorEstimatorFile = "VectorEstimator.mlmodelc";
inline constexpr std::string_view vocoderFile = "Vocoder.mlmodelc";
inline constexpr std::string_view configFile = "tts.json";
inline constexpr std::string_view unicodeIndexerFile = "unicode_indexer.json";
inline constexpr std::string_view variantsFolder = "VectorEstimatorVariants";
const NameSet& defaultModels();
const NameSet& defaultFiles();
const NameSet& baseModels();
const NameSet& assetFiles();
std::span<const int> aneLengths();
std::string vectorEstimatorName(const std::optional<std::string>& suffix,
                                std::optional<int> length);
std::string vectorEstimatorFile(const std::optional<std::string>& suffix,
                                std::optional<int> length);
NameSet requiredModels(const std::optional<std::string>& variant);
}  // namespace Supertonic3

namespace Inflect {
inline constexpr std::string_view encoderFile = "encoder.mlmodelc";
std::string synthesizerFile(int frames);
const NameSet& requiredModels();
}  // namespace Inflect

namespace Paradee {
inline constexpr std::string_view textModelFile = "ParadeeText.mlmodelc";
inline constexpr std::string_view acousticModelFile = "ParadeeAcoustic.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
const NameSet& requiredModels();
}  // namespace Paradee

namespace LuxTts {
inline constexpr std::string_view gpuBackend = "gpu";
inline constexpr std::string_view aneBackend = "ane";
inline constexpr std::string_view tokensFile = "tokens.txt";
inline constexpr std::string_view configFile = "config.json";
inline constexpr std::string_view vocoder282File = "vocoder/Vocoder282.mlmodelc";
inline constexpr std::string_view vocoder555File = "vocoder/Vocoder555.mlmodelc";
// "gpu" or "ane" from $CORVANE_LUXTTS_VARIANT (trimmed, any case), read at each call.
std::optional<std::string> environmentBackend();
std::string defaultBackend();
std::string textEncoderFile(std::string_view backend);
std::string fmDecoderFile(std::string_view backend);
NameSet requiredModels(const std::optional<std::string>& backend);
}  // namespace LuxTts

namespace MultilingualG2P {
inline constexpr std::string_view encoder = "MultilingualG2PEncoder";
inline constexpr std::string_view decoder = "MultilingualG2PDecoder";
inline constexpr std::string_view encoderFile = "MultilingualG2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "MultilingualG2PDecoder.mlmodelc";
const NameSet& requiredModels();
}  // namespace MultilingualG2P

namespace CohereTranscribe {
inline constexpr std::string_view encoder = "cohere_encoder";
inline constexpr std::string_view decoderCacheExternal = "cohere_decoder_cache_external";
inline constexpr std::string_view decoderCacheExternalV2 = "cohere_decoder_cache_external_v2";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view encoderFile = "cohere_encoder.mlmodelc";
inline constexpr std::string_view decoderCacheExternalFile =
    "cohere_decoder_cache_external.mlmodelc";
inline constexpr std::string_view decoderCacheExternalV2File =
    "cohere_decoder_cache_external_v2.mlmodelc";
const NameSet& requiredModels();
const NameSet& requiredModelsV1();
}  // namespace CohereTranscribe

namespace G2P {
inline constexpr std::string_view encoder = "G2PEncoder";
inline constexpr std::string_view decoder = "G2PDecoder";
inline constexpr std::string_view vocabulary = "g2p_vocab";
inline constexpr std::string_view encoderFile = "G2PEncoder.mlmodelc";
inline constexpr std::string_view decoderFile = "G2PDecoder.mlmodelc";
inline constexpr std::string_view vocabularyFile = "g2p_vocab.json";
const NameSet& requiredModels();
}  // namespace G2P

namespace KokoroAne {
inline constexpr std::string_view albertFile = "KokoroAlbert.mlmodelc";
inline constexpr std::string_view postAlbertFile = "KokoroPostAlbert.mlmodelc";
inline constexpr std::string_view alignmentFile = "KokoroAlignment.mlmodelc";
inline constexpr std::string_view prosodyFile = "KokoroProsody_v2.mlmodelc";
inline constexpr std::string_view noiseFile = "KokoroNoise_v2.mlmodelc";
inline constexpr std::string_view vocoderFile = "KokoroVocoder.mlmodelc";
inline constexpr std::string_view tailFile = "KokoroTail_v2.mlmodelc";
inline constexpr std::string_view vocabularyFile = "vocab.json";
inline constexpr std::string_view defaultVoiceFile = "af_heart.bin";
inline constexpr std::string_view chineseVoiceFile = "voices/zf_001.bin";
inline constexpr std::string_view japaneseVoiceFile = "voices/jf_alpha.bin";
inline constexpr std::string_view g2pwModelFile = "g2pw/g2pw.mlmodelc";
const NameSet& requiredModels();
NameSet requiredModelsEnglish();
NameSet requiredModelsChinese();
NameSet requiredModelsJapanese();
}  // namespace KokoroAne

namespace NeuTts {
inline constexpr std::string_view prefillModelFile = "LM-Prefill-T768-M2048-fp16.mlmodelc";
inline constexpr std::string_view decodeModelFile = "LM-Decode-M2048-fp16-stateful.mlmodelc";
inline constexpr std::string_view codecDecoderFile = "NeuCodec-Decoder-fp16.mlmodelc";
inline constexpr std::string_view tokenizerFile = "tokenizer.json";
const NameSet& requiredModels();
}  // namespace NeuTts

namespace Chatterbox {
inline constexpr std::string_view prefillModelFile = "T3-Prefill-T256-M1024-fp16.mlmodelc";
inline constexpr std::string_view decodeModelFile = "T3-Decode-M1024-fp16-stateful.mlmodelc";
inline constexpr std::string_view flowModelFile = "Flow-N500-fp16.mlmodelc";
inline constexpr std::string_view vocoderModelFile = "HiFT-T1000-fp16.mlmodelc";
inline constexpr std::string_view tablesFile = "tables/tables.safetensors";
inline constexpr std::string_view defaultVoiceFile = "tables/voice-default.safetensors";
inline constexpr std::string_view tokenizerFile = "tokenizer/grapheme_mtl_merged_expanded_v1.json";
const NameSet& requiredModels();
std::span<const std::string_view> assetFiles();
}  // namespace Chatterbox

namespace ChatterboxNano {
inline constexpr std::string_view prefillModelFile = "T3Nano-Prefill-T512-M1536-fp16.mlmodelc";
inline constexpr std::string_view decodeModelFile = "T3Nano-Decode-M1536-fp16-stateful.mlmodelc";
inline constexpr std::string_view flowModelFile = "FlowMean-N500-fp16.mlmodelc";
inline constexpr std::string_view vocoderModelFile = "HiFT-T1000-fp16.mlmodelc";
inline constexpr std::string_view extendedFlowModelFile = "FlowMean-N1000-fp16.mlmodelc";
inline constexpr std::string_view extendedVocoderModelFile = "HiFT-T2000-fp16.mlmodelc";
inline constexpr std::string_view tablesFile = "tables/tables.safetensors";
inline constexpr std::string_view defaultVoiceFile = "tables/voice-default.safetensors";
inline constexpr std::string_view vocabularyFile = "tokenizer/vocab.json";
inline constexpr std::string_view mergesFile = "tokenizer/merges.txt";
inline constexpr std::string_view addedTokensFile = "tokenizer/added_tokens.json";
const NameSet& requiredModels();
std::span<const std::string_view> assetFiles();
NameSet requiredModelsForCapacity(ChatterboxNanoOutputCapacity capacity);
// The extended capacity's four models, prefill, decode, flow, vocoder.
std::span<const std::string_view> extendedRequiredModels();
}  // namespace ChatterboxNano

// The names that must exist in `repo`'s folder before it counts as present, for an optional
// variant text (compared exactly). Never empty.
NameSet requiredModelNames(Repo repo, const std::optional<std::string>& variant);

}  // namespace ModelNames
}  // namespace corvane
