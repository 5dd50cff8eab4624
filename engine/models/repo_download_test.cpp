#include "engine/models/repo_download.h"

#include <gtest/gtest.h>

#include "engine/models/download_error.h"
#include "engine/models/testing/download_fixture.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

using testing::kVadModel;
using testing::kVadRepo;
constexpr const char* kNemotronRepo = "CorvaneLabs/nemotron-speech-streaming-en-0.6b-coreml";

class RepoDownloadTest : public testing::DownloadFixture {
 protected:
  fs::path vadFolder() const { return models() / "silero-vad"; }

  void addVadRepository(const std::string& revision = "main") {
    addCompiledModel(kVadRepo, revision, kVadModel);
    hub_.addFile(kVadRepo, revision, "config.json", "{\"rate\":16000}");
    hub_.addFile(kVadRepo, revision, "README.md", "# readme");
    addCompiledModel(kVadRepo, revision, "unused.mlmodelc");
  }

  // The line that opens a download: it names the hub it asks, the test's own.
  std::string downloadingLine() {
    return "Downloading silero-vad from the model hub at 127.0.0.1:" +
           std::to_string(hub_.server().port()) + "...";
  }

  void download(Repo repo, std::set<std::string> extraNames = {}) {
    DownloadUtils::downloadRepo(repo, models(), std::nullopt, extraNames, quietConfig(),
                                recorder());
  }
};

TEST_F(RepoDownloadTest, FetchesTheRequiredModelAndLooseJsonFiles) {
  addVadRepository();
  download(Repo::vad);
  EXPECT_EQ(readFile(vadFolder() / kVadModel / "coremldata.bin"),
            std::string("{\"model\":\"") + kVadModel + "\"}");
  EXPECT_TRUE(fs::exists(vadFolder() / kVadModel / "model.onnx"));
  EXPECT_EQ(readFile(vadFolder() / "config.json"), "{\"rate\":16000}");
  EXPECT_FALSE(fs::exists(vadFolder() / "README.md"));
  EXPECT_FALSE(fs::exists(vadFolder() / "unused.mlmodelc"));
  EXPECT_FALSE(fs::exists(vadFolder() / ".corvane-revision"));
  for (const std::string& line : {downloadingLine(), std::string("Found 4 files to download"),
                                  std::string("Downloaded 4/4 files"),
                                  std::string("Downloaded all required models for silero-vad")}) {
    EXPECT_TRUE(logged(line)) << line;
  }
  const auto progress = reports();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front(), (DownloadProgress{0, DownloadPhase::listing()}));
  EXPECT_EQ(progress.back(), (DownloadProgress{0.5, DownloadPhase::downloading(4, 4)}));
  for (std::size_t index = 1; index < progress.size(); ++index) {
    EXPECT_LE(progress[index].fractionCompleted, 0.5);
  }
}

TEST_F(RepoDownloadTest, ACompleteFolderIsListedButNothingIsFetched) {
  addVadRepository();
  download(Repo::vad);
  const std::size_t before = fileRequests();
  reports_.clear();
  platform::log::ScopedCaptureSink second;
  download(Repo::vad);
  EXPECT_EQ(fileRequests(), before);
  std::vector<std::string> lines;
  for (const auto& record : second.records()) lines.push_back(record.message);
  EXPECT_EQ(lines, (std::vector<std::string>{downloadingLine(), "Found 4 files to download",
                                             "Downloaded all required models for silero-vad"}));
  EXPECT_EQ(reports().size(), 1u);
}

// Whatever took a listed file away while the download ran (the download's own working files
// once did), the download does not say it is done without it.
TEST_F(RepoDownloadTest, ItIsDoneOnlyWithEveryListedFileInPlace) {
  addVadRepository();
  const fs::path taken = vadFolder() / "config.json";
  EXPECT_THROW(DownloadUtils::downloadRepo(Repo::vad, models(), std::nullopt, {}, quietConfig(),
                                           [&](const DownloadProgress& progress) {
                                             if (progress.phase.completedFiles == 4) {
                                               fs::remove(taken);
                                             }
                                           }),
               fs::filesystem_error);
  EXPECT_FALSE(logged("Downloaded all required models for silero-vad"));
}

TEST_F(RepoDownloadTest, OfflineModeRefusesBeforeAnything) {
  addVadRepository();
  DownloadUtils::setOfflineMode(true);
  try {
    download(Repo::vad);
    FAIL() << "offline mode must refuse";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::networkDisabled);
    EXPECT_EQ(error.operation(), "Download(silero-vad)");
  }
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(messages().empty());
  EXPECT_FALSE(fs::exists(vadFolder()));
}

TEST_F(RepoDownloadTest, EmptyFilesAreMadeLocallyAndPathsAreEscaped) {
  addVadRepository();
  hub_.addFile(kVadRepo, "main", "my vocab.json", "{\"a\":1}");
  hub_.addFile(kVadRepo, "main", "empty.json", "");
  download(Repo::vad, {"my vocab.json", "empty.json"});
  EXPECT_EQ(readFile(vadFolder() / "my vocab.json"), "{\"a\":1}");
  EXPECT_TRUE(fs::exists(vadFolder() / "empty.json"));
  EXPECT_EQ(fs::file_size(vadFolder() / "empty.json"), 0u);
  EXPECT_EQ(hub_.requestsFor(hub_.resolveTarget(kVadRepo, "main", "my%20vocab.json")).size(), 1u);
  EXPECT_TRUE(hub_.requestsFor(hub_.resolveTarget(kVadRepo, "main", "empty.json")).empty());
}

// A folder where a file belongs is no copy of the file: it goes, and the file takes its place.
TEST_F(RepoDownloadTest, AFolderAtADestinationGivesWayToTheFile) {
  addVadRepository();
  hub_.addFile(kVadRepo, "main", "empty.json", "");
  fs::create_directories(vadFolder() / "config.json" / "inner");
  fs::create_directories(vadFolder() / "empty.json");
  download(Repo::vad, {"empty.json"});
  EXPECT_TRUE(fs::is_regular_file(vadFolder() / "config.json"));
  EXPECT_EQ(readFile(vadFolder() / "config.json"), "{\"rate\":16000}");
  EXPECT_EQ(hub_.requestsFor(hub_.resolveTarget(kVadRepo, "main", "config.json")).size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(vadFolder() / "empty.json"));
  EXPECT_EQ(fs::file_size(vadFolder() / "empty.json"), 0u);
}

TEST_F(RepoDownloadTest, ADanglingLinkIsFetchedAndReplacedRatherThanFollowed) {
  addVadRepository();
  hub_.addFile(kVadRepo, "main", "empty.json", "");
  fs::create_directories(vadFolder());
  fs::create_symlink(models() / "gone.json", vadFolder() / "config.json");
  fs::create_symlink(models() / "gone-empty.json", vadFolder() / "empty.json");
  download(Repo::vad, {"empty.json"});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(vadFolder() / "config.json")));
  EXPECT_EQ(readFile(vadFolder() / "config.json"), "{\"rate\":16000}");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(vadFolder() / "empty.json")));
  EXPECT_FALSE(fs::exists(models() / "gone.json"));
  EXPECT_FALSE(fs::exists(models() / "gone-empty.json"));
}

TEST_F(RepoDownloadTest, AMissingRequiredNameFailsAfterTheOtherFiles) {
  hub_.addFile(kVadRepo, "main", "config.json", "{}");
  try {
    download(Repo::vad, {"zz-extra.json", "aa-extra.json"});
    FAIL() << "the model is not on the hub";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::modelNotFound);
    EXPECT_EQ(error.path(), "aa-extra.json");
  }
  EXPECT_TRUE(fs::exists(vadFolder() / "config.json"));
}

// Every compiled model holds a "metadata.json"; the variant's own one lies at the root of the
// repository and must still be found.
TEST_F(RepoDownloadTest, RootFilesOfAVariantAreNotMaskedByNamesInsideModels) {
  const std::string sub = "nemotron_coreml_560ms";
  for (const char* model : {"preprocessor.mlmodelc", "encoder/encoder_int8.mlmodelc",
                            "decoder.mlmodelc", "joint.mlmodelc", "decoder_joint.mlmodelc"}) {
    addCompiledModel(kNemotronRepo, "main", sub + "/" + model);
  }
  hub_.addFile(kNemotronRepo, "main", sub + "/tokenizer.json", "{\"tokens\":[]}");
  hub_.addFile(kNemotronRepo, "main", "metadata.json", "{\"root\":true}");
  hub_.addFile(kNemotronRepo, "main", "nemotron_coreml_1120ms/joint.mlmodelc/coremldata.bin", "x");
  DownloadUtils::downloadRepo(Repo::nemotronStreaming560, models(), std::nullopt, {}, quietConfig(),
                              nullptr);
  const fs::path folder = models() / "nemotron-streaming" / "560ms";
  EXPECT_EQ(readFile(folder / "metadata.json"), "{\"root\":true}");
  EXPECT_TRUE(fs::exists(folder / "encoder" / "encoder_int8.mlmodelc" / "model.onnx"));
  EXPECT_TRUE(fs::exists(folder / "decoder.mlmodelc" / "metadata.json"));
  EXPECT_FALSE(fs::exists(folder / sub));
}

TEST_F(RepoDownloadTest, AFolderOfAnotherRevisionIsFetchedAgain) {
  ModelRegistry::setRevisionOverrides({{kVadRepo, "v2"}});
  addVadRepository("v2");
  writeFile(vadFolder() / ".corvane-revision", "v1\n");
  writeFile(vadFolder() / kVadModel / "coremldata.bin", "old");
  writeFile(vadFolder() / "config.json", "{\"rate\":16000}");
  download(Repo::vad);
  EXPECT_EQ(readFile(vadFolder() / ".corvane-revision"), "v2\n");
  EXPECT_EQ(readFile(vadFolder() / kVadModel / "coremldata.bin"),
            std::string("{\"model\":\"") + kVadModel + "\"}");
  EXPECT_EQ(fileRequests(), 4u);
}

TEST_F(RepoDownloadTest, AnUnmarkedFolderKeepsWhatVerifiablyMatches) {
  ModelRegistry::setRevisionOverrides({{kVadRepo, "v2"}});
  addVadRepository("v2");
  writeFile(vadFolder() / "config.json", "{\"rate\":16000}");
  writeFile(vadFolder() / "stale.json", "old");
  writeFile(vadFolder() / kVadModel / "coremldata.bin", "damaged");
  download(Repo::vad);
  EXPECT_FALSE(fs::exists(vadFolder() / "stale.json"));
  EXPECT_EQ(readFile(vadFolder() / ".corvane-revision"), "v2\n");
  EXPECT_TRUE(hub_.requestsFor(hub_.resolveTarget(kVadRepo, "v2", "config.json")).empty());
  EXPECT_EQ(readFile(vadFolder() / kVadModel / "coremldata.bin"),
            std::string("{\"model\":\"") + kVadModel + "\"}");
}

TEST_F(RepoDownloadTest, AFileThatDoesNotMatchItsListedDigestIsNeverKept) {
  addCompiledModel(kVadRepo, "main", kVadModel);
  platform::net::testing::TestHub::FileOptions wrong;
  wrong.listedId = std::string(64, 'a');
  hub_.addFile(kVadRepo, "main", "config.json", "{}", wrong);
  runAdvancing([&] {
    try {
      DownloadUtils::downloadRepo(Repo::vad, models(), std::nullopt, {}, quietConfig(), nullptr,
                                  std::nullopt, TransferContext{{}, &clock_});
      ADD_FAILURE() << "a wrong digest must fail";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::invalidArtifact);
    }
  });
  EXPECT_FALSE(fs::exists(vadFolder() / "config.json"));
}

TEST_F(RepoDownloadTest, UnknownSizesAdvanceByFilesAndCountLinesComeEveryTen) {
  platform::net::testing::TestHub::FileOptions unknown;
  unknown.listedSize = -1;
  for (const char* file : {"/coremldata.bin", "/model.onnx"}) {
    hub_.addFile(kVadRepo, "main", std::string(kVadModel) + file, "model part", unknown);
  }
  for (int index = 0; index < 23; ++index) {
    hub_.addFile(kVadRepo, "main", "table" + std::to_string(100 + index) + ".json", "{}", unknown);
  }
  download(Repo::vad);
  std::vector<std::string> countLines;
  for (const auto& line : messages()) {
    if (line.starts_with("Downloaded ") && line.ends_with(" files")) countLines.push_back(line);
  }
  EXPECT_EQ(countLines,
            (std::vector<std::string>{"Downloaded 10/25 files", "Downloaded 20/25 files",
                                      "Downloaded 25/25 files"}));
  const auto progress = reports();
  ASSERT_EQ(progress.size(), 26u);
  EXPECT_DOUBLE_EQ(progress[1].fractionCompleted, 0.5 / 25);
  EXPECT_EQ(progress[25], (DownloadProgress{0.5, DownloadPhase::downloading(25, 25)}));
}

TEST_F(RepoDownloadTest, AnInterruptedTransferResumesFromItsPartialFile) {
  addCompiledModel(kVadRepo, "main", kVadModel);
  const std::string content(64 * 1024, 'w');
  hub_.addFile(kVadRepo, "main", "weights.json", content);
  const std::string target = hub_.resolveTarget(kVadRepo, "main", "weights.json");
  platform::net::testing::TestHttpResponse cut;
  cut.stallAfterBytes = 20000;
  cut.closeAtStall = true;
  hub_.enqueueShaped(target, cut);
  runAdvancing([&] {
    DownloadUtils::downloadRepo(Repo::vad, models(), std::nullopt, {}, quietConfig(), nullptr,
                                std::nullopt, TransferContext{{}, &clock_});
  });
  EXPECT_EQ(readFile(vadFolder() / "weights.json"), content);
  EXPECT_FALSE(fs::exists(vadFolder() / "weights.json.partial"));
  EXPECT_FALSE(fs::exists(vadFolder() / "weights.json.partial.etag"));
  const auto requests = hub_.requestsFor(target);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers.value("Range"), "bytes=20000-");
}

struct RuleCase {
  std::string path;
  bool isDirectory;
  bool withSubPath;
  bool expected;
};

TEST(RepoDownloadRulesTest, MatchesRequiredFiles) {
  const std::vector<std::string> plain = {"Encoder.mlmodelc/", "vocab.json/",
                                          "encoder/encoder_int8.mlmodelc/"};
  const std::vector<std::string> variant = {"q8/Encoder.mlmodelc/", "q8/vocab.json/"};
  const RuleCase cases[] = {
      {"Encoder.mlmodelc", true, false, true},
      {"Encoder.mlmodelc/weights", true, false, true},
      {"encoder", true, false, true},
      {"Other.mlmodelc", true, false, false},
      {"Encoder.mlmodelc/coremldata.bin", false, false, true},
      {"vocab.json", false, false, true},
      {"notes.txt", false, false, true},
      {"README.md", false, false, false},
      {"q8", true, true, true},
      {"q8/Encoder.mlmodelc", true, true, true},
      {"q8/Other.mlmodelc", true, true, false},
      {"q4", true, true, false},
      {"q8/Encoder.mlmodelc/model.onnx", false, true, true},
      {"q8/tokenizer.model", false, true, true},
      {"q8/extra.txt", false, true, false},
      {"q8/Other.mlmodelc/metadata.json", false, true, false},
      {"vocab.json", false, true, false},
  };
  for (const auto& c : cases) {
    const auto subPath = c.withSubPath ? std::optional<std::string>("q8") : std::nullopt;
    EXPECT_EQ(DownloadUtils::matchesRequiredFiles(c.path, c.isDirectory, subPath,
                                                  c.withSubPath ? variant : plain),
              c.expected)
        << c.path;
  }
  EXPECT_TRUE(DownloadUtils::matchesRequiredFiles("anything", false, std::nullopt, {}));
}

TEST(RepoDownloadRulesTest, MissingPlainFilesComparesWholeRelativePaths) {
  EXPECT_EQ(DownloadUtils::missingPlainFiles(
                {"decoder.mlmodelc", "metadata.json", "tokenizer.json", "joint.mlpackage"},
                {"decoder.mlmodelc/metadata.json", "tokenizer.json"}),
            std::set<std::string>{"metadata.json"});
}

}  // namespace
}  // namespace corvane
