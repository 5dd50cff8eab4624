#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace corvane {

// The model repositories the engine knows. A hub repository that holds several variants in
// sub-folders is catalogued once per variant, so each variant downloads and loads on its own.
// Declaration order is the order of allRepos().
enum class Repo {
  cuaS1Forms,
  vad,
  localVqe,
  parakeetV3,
  parakeetRedux,
  parakeetUltra,
  phonon2,
  parakeetV2,
  parakeetCtc110m,
  parakeetCtc06b,
  senseVoiceSmall,
  campPlus,
  fsmnVad,
  paraformerLargeZh,
  parakeetJa,
  parakeetEou160,
  parakeetEou320,
  parakeetEou1280,
  nemotronStreaming2240,
  nemotronStreaming1120,
  nemotronStreaming560,
  parakeetUnified,
  nemotronMultilingual,
  diarizer,
  kokoro,
  kokoroAne,
  kokoroAneZh,
  kokoroAneJa,
  sortformer,
  nemotron3Diarization,
  lseendAmi,
  lseendCallHome,
  lseendDihard2,
  lseendDihard3,
  pocketTts,
  multilingualG2p,
  parakeetTdtCtc110m,
  cohereTranscribeCoreml,
  canary1bV2,
  styletts2,
  supertonic3,
  neuTts,
  luxtts,
  inflectMicro,
  inflectNano,
  paradeeInt8,
  paradeeFp32,
  chatterbox,
  chatterboxNano
};

// Every case, in declaration order.
std::span<const Repo> allRepos();

// The repository name without the organisation; a variant adds "/" and its segment.
std::string_view repoName(Repo repo);
// "CorvaneLabs/" + repoName: identifies the case in text.
std::string rawValue(Repo repo);
// The case whose raw value equals `text` exactly, else nothing.
std::optional<Repo> repoFromRawValue(std::string_view text);
// The hub repository id, shared by the variants of one hub repository.
std::string repoId(Repo repo);
// The folder inside the hub repository that holds the case's files, when it has one.
std::optional<std::string_view> subPath(Repo repo);
// The case's folder under the models directory; may hold one "/" (variants share a parent).
std::string_view folderName(Repo repo);
// The revision fetched when the registry names none: pinned for the diarizer, else "main".
std::string_view defaultRevision(Repo repo);

// The pinned commit of the speaker-diarization repository.
inline constexpr std::string_view kDiarizerPinnedRevision =
    "5c0e8f3a9d2b47e1a6f08c3d9b5e7a1f2c4d6e80";

}  // namespace corvane
