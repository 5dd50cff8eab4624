#include "engine/models/repo.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

namespace corvane {
namespace {

struct RepoCase {
  Repo repo;
  std::string rawValue;
  std::string repoId;
  std::optional<std::string> subPath;
  std::string folderName;
};

TEST(RepoTest, CataloguedIdentities) {
  const RepoCase cases[] = {
      {Repo::cuaS1Forms, "CorvaneLabs/cua-s1-forms-coreml", "CorvaneLabs/cua-s1-forms-coreml",
       std::nullopt, "cua-s1-forms"},
      {Repo::parakeetCtc110m, "CorvaneLabs/parakeet-ctc-110m-coreml",
       "CorvaneLabs/parakeet-ctc-110m-coreml", std::nullopt, "parakeet-ctc-110m-coreml"},
      {Repo::parakeetEou320, "CorvaneLabs/parakeet-realtime-eou-120m-coreml/320ms",
       "CorvaneLabs/parakeet-realtime-eou-120m-coreml", "320ms", "parakeet-eou-streaming/320ms"},
      {Repo::nemotronStreaming560, "CorvaneLabs/nemotron-speech-streaming-en-0.6b-coreml/560ms",
       "CorvaneLabs/nemotron-speech-streaming-en-0.6b-coreml", "nemotron_coreml_560ms",
       "nemotron-streaming/560ms"},
      {Repo::nemotronMultilingual,
       "CorvaneLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML",
       "CorvaneLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML", std::nullopt,
       "nemotron-multilingual"},
      {Repo::kokoro, "CorvaneLabs/kokoro-82m-coreml", "CorvaneLabs/kokoro-82m-coreml", std::nullopt,
       "kokoro"},
      {Repo::kokoroAne, "CorvaneLabs/kokoro-82m-coreml/ANE", "CorvaneLabs/kokoro-82m-coreml", "ANE",
       "kokoro-82m-coreml/ANE"},
      {Repo::lseendCallHome, "CorvaneLabs/ls-eend-coreml/optimized/ch",
       "CorvaneLabs/ls-eend-coreml", "optimized/ch", "ls-eend/ch"},
      {Repo::cohereTranscribeCoreml, "CorvaneLabs/cohere-transcribe-03-2026-coreml/q8",
       "CorvaneLabs/cohere-transcribe-03-2026-coreml", "q8", "cohere-transcribe/q8"},
      {Repo::styletts2, "CorvaneLabs/StyleTTS-2-coreml/iteration_3/compiled",
       "CorvaneLabs/StyleTTS-2-coreml", "iteration_3/compiled", "styletts2"},
      {Repo::paradeeFp32, "CorvaneLabs/paradee-8m-coreml/fp32", "CorvaneLabs/paradee-8m-coreml",
       "fp32", "paradee-8m-coreml/fp32"},
      {Repo::chatterboxNano, "CorvaneLabs/chatterbox-nano-coreml",
       "CorvaneLabs/chatterbox-nano-coreml", std::nullopt, "chatterbox-nano"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawValue(c.repo), c.rawValue);
    EXPECT_EQ(repoId(c.repo), c.repoId) << c.rawValue;
    EXPECT_EQ(subPath(c.repo), c.subPath) << c.rawValue;
    EXPECT_EQ(folderName(c.repo), c.folderName) << c.rawValue;
  }
}

TEST(RepoTest, AllCasesInDeclarationOrderWithDistinctRawValuesAndFolders) {
  const auto repos = allRepos();
  ASSERT_EQ(repos.size(), 49u);
  EXPECT_EQ(repos.front(), Repo::cuaS1Forms);
  EXPECT_EQ(repos.back(), Repo::chatterboxNano);
  std::set<std::string> rawValues;
  std::set<std::string> folders;
  for (Repo repo : repos) {
    rawValues.insert(rawValue(repo));
    folders.insert(std::string(folderName(repo)));
    EXPECT_EQ(repoFromRawValue(rawValue(repo)), repo);
  }
  EXPECT_EQ(rawValues.size(), repos.size());
  EXPECT_EQ(folders.size(), repos.size());
}

TEST(RepoTest, RawValueLookupIsExact) {
  EXPECT_EQ(repoFromRawValue("CorvaneLabs/parakeet-realtime-eou-120m-coreml/320ms"),
            Repo::parakeetEou320);
  EXPECT_EQ(repoFromRawValue("CorvaneLabs/parakeet-realtime-eou-120m-coreml"), std::nullopt);
  EXPECT_EQ(repoFromRawValue("corvanelabs/silero-vad-coreml"), std::nullopt);
}

TEST(RepoTest, OnlyTheDiarizerIsPinned) {
  for (Repo repo : allRepos()) {
    if (repo == Repo::diarizer) continue;
    EXPECT_EQ(defaultRevision(repo), "main") << rawValue(repo);
  }
  const std::string_view pinned = defaultRevision(Repo::diarizer);
  ASSERT_EQ(pinned.size(), 40u);
  EXPECT_EQ(pinned.find_first_not_of("0123456789abcdef"), std::string_view::npos);
}

}  // namespace
}  // namespace corvane
