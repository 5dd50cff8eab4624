#include <array>
#include <string_view>

#include "engine/models/model_names.h"

namespace corvane::ModelNames {
namespace {

// Position of `variant` (the empty string when there is none) in `choices`, if present.
template <std::size_t N>
std::optional<std::size_t> positionOf(const std::optional<std::string>& variant,
                                      const std::array<std::string_view, N>& choices) {
  const std::string_view text = variant ? std::string_view(*variant) : std::string_view();
  for (std::size_t index = 0; index < N; ++index) {
    if (choices[index] == text) return index;
  }
  return std::nullopt;
}

ParakeetEncoderPrecision parakeetV3Precision(const std::optional<std::string>& variant) {
  switch (
      positionOf(variant, std::array<std::string_view, 3>{"int8", "int8-v2", "int4"}).value_or(0)) {
    case 1:
      return ParakeetEncoderPrecision::int8V2;
    case 2:
      return ParakeetEncoderPrecision::int4;
    default:
      return ParakeetEncoderPrecision::int8;
  }
}

CanaryPrecision canaryPrecision(const std::optional<std::string>& variant) {
  switch (
      positionOf(variant, std::array<std::string_view, 3>{"int4", "fp16", "int8"}).value_or(0)) {
    case 1:
      return CanaryPrecision::fp16;
    case 2:
      return CanaryPrecision::int8;
    default:
      return CanaryPrecision::int4;
  }
}

NameSet chatterboxNanoModels(const std::optional<std::string>& variant) {
  const bool extended =
      positionOf(variant, std::array<std::string_view, 2>{"standard", "extended"}) == 1;
  return ChatterboxNano::requiredModelsForCapacity(
      extended ? ChatterboxNanoOutputCapacity::extended : ChatterboxNanoOutputCapacity::standard);
}

NameSet styleTts2Models(const std::optional<std::string>& variant) {
  if (variant == "all") return StyleTTS2::allModels();
  if (variant == "t64") return StyleTTS2::bucketModels(64);
  if (variant == "t128") return StyleTTS2::bucketModels(128);
  if (variant == "t256") return StyleTTS2::bucketModels(256);
  return StyleTTS2::requiredModels();
}

// A variant that names one model path replaces the family's whole set.
NameSet variantOr(const std::optional<std::string>& variant, const NameSet& family,
                  std::string_view extension = {}) {
  if (variant) return {*variant + std::string(extension)};
  return family;
}

}  // namespace

NameSet requiredModelNames(Repo repo, const std::optional<std::string>& variant) {
  switch (repo) {
    case Repo::cuaS1Forms:
      return CuaS1Forms::requiredModels();
    case Repo::vad:
      return VAD::requiredModels();
    case Repo::localVqe:
      return LocalVQE::requiredModels(variant);
    case Repo::parakeetV3:
      return ASR::requiredModels(parakeetV3Precision(variant));
    case Repo::parakeetRedux:
    case Repo::parakeetUltra:
    case Repo::phonon2:
      return ASR::requiredModels(ParakeetEncoderPrecision::int8);
    case Repo::parakeetV2:
      return ASR::requiredModelsV2();
    case Repo::parakeetCtc110m:
    case Repo::parakeetCtc06b:
      return CTC::requiredModels();
    case Repo::senseVoiceSmall:
      return SenseVoice::requiredModelsForVariant(variant);
    case Repo::campPlus:
      return CampPlus::requiredModels();
    case Repo::fsmnVad:
      return FsmnVad::requiredModels();
    case Repo::paraformerLargeZh:
      return ParaformerZh::requiredModels();
    case Repo::parakeetJa:
      return TDTJa::requiredModels();
    case Repo::parakeetEou160:
    case Repo::parakeetEou320:
    case Repo::parakeetEou1280:
      return ParakeetEOU::requiredModels();
    case Repo::nemotronStreaming2240:
    case Repo::nemotronStreaming1120:
    case Repo::nemotronStreaming560:
      return NemotronStreaming::requiredModels();
    case Repo::parakeetUnified:
      return ParakeetUnified::requiredModels(variant);
    case Repo::nemotronMultilingual:
      return makeNameSet({"preprocessor.mlmodelc", "encoder.mlmodelc", "decoder.mlmodelc",
                          "joint.mlmodelc", "decoder_joint.mlmodelc",
                          "decoder_joint_noencproj.mlmodelc", "joint_noencproj_batched.mlmodelc"});
    case Repo::diarizer:
      return variant == "offline" ? OfflineDiarizer::requiredModels() : Diarizer::requiredModels();
    case Repo::kokoro:
      return G2P::requiredModels();
    case Repo::kokoroAne:
      return KokoroAne::requiredModelsEnglish();
    case Repo::kokoroAneZh:
      return KokoroAne::requiredModelsChinese();
    case Repo::kokoroAneJa:
      return KokoroAne::requiredModelsJapanese();
    case Repo::sortformer:
      return variantOr(variant, Sortformer::requiredModels());
    case Repo::nemotron3Diarization:
      return variantOr(variant, Nemotron3::requiredModels());
    case Repo::lseendAmi:
    case Repo::lseendCallHome:
    case Repo::lseendDihard2:
    case Repo::lseendDihard3:
      return variantOr(variant, LSEEND::requiredModels(), ".mlmodelc");
    case Repo::pocketTts:
      return PocketTTS::defaultRequiredModels();
    case Repo::multilingualG2p:
      return MultilingualG2P::requiredModels();
    case Repo::parakeetTdtCtc110m:
      return ASR::requiredModelsTdtCtc110m();
    case Repo::cohereTranscribeCoreml:
      return CohereTranscribe::requiredModels();
    case Repo::canary1bV2:
      return Canary::requiredModels(canaryPrecision(variant));
    case Repo::styletts2:
      return styleTts2Models(variant);
    case Repo::supertonic3:
      return Supertonic3::requiredModels(variant);
    case Repo::neuTts:
      return NeuTts::requiredModels();
    case Repo::luxtts:
      return LuxTts::requiredModels(variant);
    case Repo::inflectMicro:
    case Repo::inflectNano:
      return Inflect::requiredModels();
    case Repo::paradeeInt8:
    case Repo::paradeeFp32:
      return Paradee::requiredModels();
    case Repo::chatterbox:
      return Chatterbox::requiredModels();
    case Repo::chatterboxNano:
      return chatterboxNanoModels(variant);
  }
  return {};
}

}  // namespace corvane::ModelNames
