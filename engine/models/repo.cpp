#include "engine/models/repo.h"

#include <array>

namespace corvane {
namespace {

constexpr std::string_view kOrganisation = "CorvaneLabs/";

struct RepoEntry {
  Repo repo;
  std::string_view repoName;
  std::string_view hubRepository;
  const char* subPath;
  std::string_view folderName;
};

constexpr std::array<RepoEntry, 49> kCatalogue{{
    {Repo::cuaS1Forms, "cua-s1-forms-coreml", "cua-s1-forms-coreml", nullptr, "cua-s1-forms"},
    {Repo::vad, "silero-vad-coreml", "silero-vad-coreml", nullptr, "silero-vad"},
    {Repo::localVqe, "localvqe-coreml", "localvqe-coreml", nullptr, "localvqe"},
    {Repo::parakeetV3, "parakeet-tdt-0.6b-v3-coreml", "parakeet-tdt-0.6b-v3-coreml", nullptr,
     "parakeet-tdt-0.6b-v3"},
    {Repo::parakeetRedux, "parakeet-redux-coreml", "parakeet-redux-coreml", nullptr,
     "parakeet-redux"},
    {Repo::parakeetUltra, "parakeet-ultra-coreml", "parakeet-ultra-coreml", nullptr,
     "parakeet-ultra"},
    {Repo::phonon2, "divive-2-coreml", "divive-2-coreml", nullptr, "divive-2"},
    {Repo::parakeetV2, "parakeet-tdt-0.6b-v2-coreml", "parakeet-tdt-0.6b-v2-coreml", nullptr,
     "parakeet-tdt-0.6b-v2"},
    {Repo::parakeetCtc110m, "parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml", nullptr,
     "parakeet-ctc-110m-coreml"},
    {Repo::parakeetCtc06b, "parakeet-ctc-0.6b-coreml", "parakeet-ctc-0.6b-coreml", nullptr,
     "parakeet-ctc-0.6b-coreml"},
    {Repo::senseVoiceSmall, "sensevoice-small-coreml", "sensevoice-small-coreml", nullptr,
     "sensevoice-small"},
    {Repo::campPlus, "campplus-coreml", "campplus-coreml", nullptr, "campplus"},
    {Repo::fsmnVad, "fsmn-vad-coreml", "fsmn-vad-coreml", nullptr, "fsmn-vad"},
    {Repo::paraformerLargeZh, "paraformer-large-zh-coreml", "paraformer-large-zh-coreml", nullptr,
     "paraformer-large-zh"},
    {Repo::parakeetJa, "parakeet-0.6b-ja-coreml", "parakeet-0.6b-ja-coreml", nullptr,
     "parakeet-ja"},
    {Repo::parakeetEou160, "parakeet-realtime-eou-120m-coreml/160ms",
     "parakeet-realtime-eou-120m-coreml", "160ms", "parakeet-eou-streaming/160ms"},
    {Repo::parakeetEou320, "parakeet-realtime-eou-120m-coreml/320ms",
     "parakeet-realtime-eou-120m-coreml", "320ms", "parakeet-eou-streaming/320ms"},
    {Repo::parakeetEou1280, "parakeet-realtime-eou-120m-coreml/1280ms",
     "parakeet-realtime-eou-120m-coreml", "1280ms", "parakeet-eou-streaming/1280ms"},
    {Repo::nemotronStreaming2240, "nemotron-speech-streaming-en-0.6b-coreml/2240ms",
     "nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_2240ms",
     "nemotron-streaming/2240ms"},
    {Repo::nemotronStreaming1120, "nemotron-speech-streaming-en-0.6b-coreml/1120ms",
     "nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_1120ms",
     "nemotron-streaming/1120ms"},
    {Repo::nemotronStreaming560, "nemotron-speech-streaming-en-0.6b-coreml/560ms",
     "nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_560ms",
     "nemotron-streaming/560ms"},
    {Repo::parakeetUnified, "parakeet-unified-en-0.6b-coreml", "parakeet-unified-en-0.6b-coreml",
     nullptr, "parakeet-unified-en-0.6b"},
    {Repo::nemotronMultilingual, "Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML",
     "Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", nullptr, "nemotron-multilingual"},
    {Repo::diarizer, "speaker-diarization-coreml", "speaker-diarization-coreml", nullptr,
     "speaker-diarization"},
    {Repo::kokoro, "kokoro-82m-coreml", "kokoro-82m-coreml", nullptr, "kokoro"},
    {Repo::kokoroAne, "kokoro-82m-coreml/ANE", "kokoro-82m-coreml", "ANE", "kokoro-82m-coreml/ANE"},
    {Repo::kokoroAneZh, "kokoro-82m-coreml/ANE-zh", "kokoro-82m-coreml", "ANE-zh",
     "kokoro-82m-coreml/ANE-zh"},
    {Repo::kokoroAneJa, "kokoro-82m-coreml/ANE-ja", "kokoro-82m-coreml", "ANE-ja",
     "kokoro-82m-coreml/ANE-ja"},
    {Repo::sortformer, "diar-streaming-sortformer-coreml", "diar-streaming-sortformer-coreml",
     nullptr, "sortformer"},
    {Repo::nemotron3Diarization, "nemotron-3-diarization-coreml", "nemotron-3-diarization-coreml",
     nullptr, "nemotron-3-diarization"},
    {Repo::lseendAmi, "ls-eend-coreml/optimized/ami", "ls-eend-coreml", "optimized/ami",
     "ls-eend/ami"},
    {Repo::lseendCallHome, "ls-eend-coreml/optimized/ch", "ls-eend-coreml", "optimized/ch",
     "ls-eend/ch"},
    {Repo::lseendDihard2, "ls-eend-coreml/optimized/dih2", "ls-eend-coreml", "optimized/dih2",
     "ls-eend/dih2"},
    {Repo::lseendDihard3, "ls-eend-coreml/optimized/dih3", "ls-eend-coreml", "optimized/dih3",
     "ls-eend/dih3"},
    {Repo::pocketTts, "pocket-tts-coreml", "pocket-tts-coreml", nullptr, "pocket-tts"},
    {Repo::multilingualG2p, "charsiu-g2p-byt5-coreml", "charsiu-g2p-byt5-coreml", nullptr,
     "charsiu-g2p-byt5"},
    {Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m-coreml", "parakeet-tdt-ctc-110m-coreml",
     nullptr, "parakeet-tdt-ctc-110m"},
    {Repo::cohereTranscribeCoreml, "cohere-transcribe-03-2026-coreml/q8",
     "cohere-transcribe-03-2026-coreml", "q8", "cohere-transcribe/q8"},
    {Repo::canary1bV2, "canary-1b-v2-coreml", "canary-1b-v2-coreml", nullptr, "canary-1b-v2"},
    {Repo::styletts2, "StyleTTS-2-coreml/iteration_3/compiled", "StyleTTS-2-coreml",
     "iteration_3/compiled", "styletts2"},
    {Repo::supertonic3, "supertonic-3-coreml", "supertonic-3-coreml", nullptr, "supertonic-3"},
    {Repo::neuTts, "neutts-2e-coreml", "neutts-2e-coreml", nullptr, "neutts-2e"},
    {Repo::luxtts, "luxtts-coreml", "luxtts-coreml", nullptr, "luxtts"},
    {Repo::inflectMicro, "inflect-v2-coreml/micro", "inflect-v2-coreml", "micro",
     "inflect-v2-coreml/micro"},
    {Repo::inflectNano, "inflect-v2-coreml/nano", "inflect-v2-coreml", "nano",
     "inflect-v2-coreml/nano"},
    {Repo::paradeeInt8, "paradee-8m-coreml/int8", "paradee-8m-coreml", "int8",
     "paradee-8m-coreml/int8"},
    {Repo::paradeeFp32, "paradee-8m-coreml/fp32", "paradee-8m-coreml", "fp32",
     "paradee-8m-coreml/fp32"},
    {Repo::chatterbox, "chatterbox-multilingual-coreml", "chatterbox-multilingual-coreml", nullptr,
     "chatterbox-multilingual"},
    {Repo::chatterboxNano, "chatterbox-nano-coreml", "chatterbox-nano-coreml", nullptr,
     "chatterbox-nano"},
}};

const RepoEntry& entry(Repo repo) { return kCatalogue[static_cast<std::size_t>(repo)]; }

constexpr bool catalogueFollowsDeclarationOrder() {
  for (std::size_t index = 0; index < kCatalogue.size(); ++index) {
    if (static_cast<std::size_t>(kCatalogue[index].repo) != index) return false;
  }
  return true;
}
static_assert(catalogueFollowsDeclarationOrder());

constexpr std::array kAllRepos = [] {
  std::array<Repo, kCatalogue.size()> repos{};
  for (std::size_t index = 0; index < kCatalogue.size(); ++index) {
    repos[index] = kCatalogue[index].repo;
  }
  return repos;
}();

}  // namespace

std::span<const Repo> allRepos() { return kAllRepos; }

std::string_view repoName(Repo repo) { return entry(repo).repoName; }

std::string rawValue(Repo repo) {
  return std::string(kOrganisation) + std::string(entry(repo).repoName);
}

std::optional<Repo> repoFromRawValue(std::string_view text) {
  for (const RepoEntry& candidate : kCatalogue) {
    if (rawValue(candidate.repo) == text) return candidate.repo;
  }
  return std::nullopt;
}

std::string repoId(Repo repo) {
  return std::string(kOrganisation) + std::string(entry(repo).hubRepository);
}

std::optional<std::string_view> subPath(Repo repo) {
  const char* path = entry(repo).subPath;
  if (path == nullptr) return std::nullopt;
  return std::string_view(path);
}

std::string_view folderName(Repo repo) { return entry(repo).folderName; }

std::string_view defaultRevision(Repo repo) {
  return repo == Repo::diarizer ? kDiarizerPinnedRevision : std::string_view("main");
}

}  // namespace corvane
