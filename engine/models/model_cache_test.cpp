#include "engine/models/model_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/models/testing/test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::testing::TemporaryFolder;
using testing::readFile;
using testing::writeCompiledModel;
using testing::writeFile;

constexpr std::string_view kCommit = "0123456789abcdef0123456789abcdef01234567";
constexpr std::string_view kAbcSha256 =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// `printf abc | git hash-object --stdin`
constexpr std::string_view kAbcBlobId = "f2ba8f84ab5c1bce84a7b441cb1959cfc7093b7f";

std::vector<std::string> messages(const platform::log::ScopedCaptureSink& sink) {
  std::vector<std::string> result;
  for (const auto& record : sink.records()) result.push_back(record.message);
  return result;
}

RemoteFile listed(std::string path, std::int64_t size, std::string sha256) {
  return {std::move(path), size, RemoteFile::ContentID::lfsSHA256(std::move(sha256))};
}

class ModelCacheTest : public ::testing::Test {
 protected:
  fs::path model() const { return temp_ / "models" / "repo"; }
  TemporaryFolder temp_;
};

struct MarkerCase {
  std::optional<std::string> marker;
  std::string revision;
  bool matches;
};

TEST_F(ModelCacheTest, RevisionMarkerIsTrimmedAndMustBeUtf8) {
  const MarkerCase cases[] = {
      {std::string(kCommit) + "\n", std::string(kCommit), true},
      {"  " + std::string(kCommit) + " \t", std::string(kCommit), true},
      {"", "main", false},
      {"", std::string(kCommit), false},
      {std::string("\xff\xfe", 2), "main", false},
      {std::nullopt, "main", true},
      {std::nullopt, std::string(kCommit), false},
      {"main\n", std::string(kCommit), false},
  };
  for (const auto& c : cases) {
    fs::remove_all(model());
    fs::create_directories(model());
    if (c.marker) writeFile(model() / ".corvane-revision", *c.marker);
    EXPECT_EQ(DownloadUtils::revisionMarkerMatches(model(), c.revision), c.matches)
        << c.marker.value_or("<none>") << " vs " << c.revision;
  }
}

TEST_F(ModelCacheTest, PrepareForMainEmptiesAFolderMarkedForAnotherRevision) {
  writeFile(model() / ".corvane-revision", std::string(kCommit) + "\n");
  writeFile(model() / "vocab.json", "{}");
  DownloadUtils::prepareRevisionFolder(model(), "main");
  EXPECT_TRUE(fs::is_directory(model()));
  EXPECT_TRUE(fs::is_empty(model()));
}

TEST_F(ModelCacheTest, PrepareForACommitCreatesTheFolderWithItsMarker) {
  DownloadUtils::prepareRevisionFolder(model(), kCommit);
  EXPECT_EQ(readFile(model() / ".corvane-revision"), std::string(kCommit) + "\n");
  // A second preparation keeps what the folder holds.
  writeFile(model() / "vocab.json", "{}");
  DownloadUtils::prepareRevisionFolder(model(), kCommit);
  EXPECT_TRUE(fs::exists(model() / "vocab.json"));
}

TEST_F(ModelCacheTest, NoSnapshotForMainMarkedOrMissingFolders) {
  EXPECT_EQ(DownloadUtils::unmarkedFolderSnapshot(model(), kCommit), std::nullopt);
  writeFile(model() / "vocab.json", "{}");
  EXPECT_EQ(DownloadUtils::unmarkedFolderSnapshot(model(), "main"), std::nullopt);
  writeFile(model() / ".corvane-revision", "other\n");
  EXPECT_EQ(DownloadUtils::unmarkedFolderSnapshot(model(), kCommit), std::nullopt);
}

TEST_F(ModelCacheTest, SnapshotStopsAtCompiledModelsAndSkipsPartialFiles) {
  writeCompiledModel(model() / "Encoder.mlmodelc");
  writeFile(model() / "Encoder.mlmodelc" / "weights" / "weight.bin", "w");
  writeFile(model() / "vocab.json", "{}");
  writeFile(model() / "vocab.json.partial", "{");
  writeFile(model() / "vocab.json.partial.etag", "\"tag\"");
  writeFile(model() / "sub" / "table.bin", "t");
  const auto snapshot = DownloadUtils::unmarkedFolderSnapshot(model(), kCommit);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->modelFolders, std::set<std::string>{"Encoder.mlmodelc"});
  EXPECT_EQ(snapshot->files, (std::set<std::string>{"sub/table.bin", "vocab.json"}));
}

TEST_F(ModelCacheTest, SnapshotOfACompiledModelFolderHoldsTheEmptyPath) {
  const fs::path folder = temp_ / "models" / "Only.mlmodelc";
  writeCompiledModel(folder);
  const auto snapshot = DownloadUtils::unmarkedFolderSnapshot(folder, kCommit);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->modelFolders, std::set<std::string>{""});
}

// A link out of the model folder must neither be listed nor deleted with the unlisted files.
TEST_F(ModelCacheTest, LinksLeadingOutOfTheFolderAreLeftAlone) {
  const fs::path outside = temp_ / "elsewhere";
  writeFile(outside / "precious.json", "keep");
  writeFile(outside / "dir" / "inner.json", "keep");
  fs::create_directories(model());
  fs::create_symlink(outside / "precious.json", model() / "precious.json");
  fs::create_directory_symlink(outside / "dir", model() / "dir");
  writeFile(model() / "stale.json", "old");

  const auto snapshot = DownloadUtils::unmarkedFolderSnapshot(model(), kCommit);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->files, std::set<std::string>{"stale.json"});

  DownloadUtils::adoptUnmarkedFolder(model(), kCommit, {}, std::nullopt);
  EXPECT_EQ(readFile(outside / "precious.json"), "keep");
  EXPECT_EQ(readFile(outside / "dir" / "inner.json"), "keep");
  EXPECT_FALSE(fs::exists(model() / "stale.json"));
}

TEST_F(ModelCacheTest, AdoptionDeletesAWholeModelWithOneWrongFileAndKeepsVerifiedFiles) {
  writeCompiledModel(model() / "Encoder.mlmodelc");
  writeFile(model() / "vocab.json", "abc");
  writeFile(model() / "vocab.json.partial", "ab");
  const std::vector<RemoteFile> files = {
      listed("sub/Encoder.mlmodelc/coremldata.bin", 99, std::string(kAbcSha256)),
      listed("sub/vocab.json", 3, std::string(kAbcSha256)),
  };
  DownloadUtils::adoptUnmarkedFolder(model(), kCommit, files, "sub");
  EXPECT_FALSE(fs::exists(model() / "Encoder.mlmodelc"));
  EXPECT_EQ(readFile(model() / "vocab.json"), "abc");
  EXPECT_FALSE(fs::exists(model() / "vocab.json.partial"));
  EXPECT_EQ(readFile(model() / ".corvane-revision"), std::string(kCommit) + "\n");
}

TEST_F(ModelCacheTest, AdoptionDeletesUnlistedFilesWithTheirCompanions) {
  writeFile(model() / "old.json", "x");
  writeFile(model() / "old.json.partial", "x");
  writeFile(model() / "old.json.partial.etag", "x");
  writeFile(model() / "nohash.json", "abc");
  const std::vector<RemoteFile> files = {{"nohash.json", 3, std::nullopt}};
  DownloadUtils::adoptUnmarkedFolder(model(), kCommit, files, std::nullopt);
  for (const char* gone :
       {"old.json", "old.json.partial", "old.json.partial.etag", "nohash.json"}) {
    EXPECT_FALSE(fs::exists(model() / gone)) << gone;
  }
}

// A lock file that went from under the transfer holding it would let a second one in.
TEST_F(ModelCacheTest, AdoptionLeavesATransfersLockAlone) {
  writeFile(model() / "old.json.partial.lock", "");
  writeFile(model() / "nohash.json", "abc");
  DownloadUtils::adoptUnmarkedFolder(model(), kCommit, {{"nohash.json", 3, std::nullopt}},
                                     std::nullopt);
  EXPECT_TRUE(fs::exists(model() / "old.json.partial.lock"));
}

struct MatchCase {
  std::string content;
  std::int64_t expectedSize;
  std::optional<RemoteFile::ContentID> id;
  bool matches;
};

TEST_F(ModelCacheTest, LocalFileMatchesSizeAndDigest) {
  using ID = RemoteFile::ContentID;
  std::string upper(kAbcSha256);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const MatchCase cases[] = {
      {"abc", 3, ID::lfsSHA256(std::string(kAbcSha256)), true},
      {"abc", -1, ID::lfsSHA256(upper), true},
      {"abc", 3, ID::lfsSHA256(std::string(kAbcSha256.substr(1))), false},
      {"abc", 4, ID::lfsSHA256(std::string(kAbcSha256)), false},
      {"abd", 3, ID::lfsSHA256(std::string(kAbcSha256)), false},
      {"abc", 3, ID::gitBlobSHA1(std::string(kAbcBlobId)), true},
      {"abc", 3, ID::gitBlobSHA1(std::string(kAbcSha256)), false},
      {"abc", 3, ID::lfsSHA256(std::string(kAbcBlobId)), false},
      {"abc", 3, std::nullopt, false},
  };
  const fs::path file = temp_ / "file.bin";
  for (const auto& c : cases) {
    writeFile(file, c.content);
    EXPECT_EQ(DownloadUtils::localFileMatches(c.expectedSize, c.id, file), c.matches)
        << c.content << " " << (c.id ? c.id->value : "none");
  }
  EXPECT_FALSE(DownloadUtils::localFileMatches(3, ID::lfsSHA256(std::string(kAbcSha256)),
                                               temp_ / "missing.bin"));
  EXPECT_FALSE(
      DownloadUtils::localFileMatches(-1, ID::lfsSHA256(std::string(kAbcSha256)), temp_.path()));
}

TEST_F(ModelCacheTest, CompletenessOfModelsAndFiles) {
  writeCompiledModel(model() / "Done.mlmodelc");
  writeCompiledModel(model() / "Partial.mlmodelc");
  writeFile(model() / "Partial.mlmodelc" / "weights" / "weight.bin.partial", "w");
  writeCompiledModel(model() / "Tagged.mlmodelc");
  writeFile(model() / "Tagged.mlmodelc" / "model.onnx.partial.etag", "\"t\"");
  writeFile(model() / "NoData.mlmodelc" / "model.onnx", "x");
  writeFile(model() / "Plain.mlmodelc", "x");
  writeFile(model() / "vocab.json", "{}");
  const std::set<std::string> names = {"Done.mlmodelc",   "Partial.mlmodelc", "Tagged.mlmodelc",
                                       "NoData.mlmodelc", "Plain.mlmodelc",   "Missing.mlmodelc",
                                       "vocab.json",      "absent.json"};
  EXPECT_EQ(DownloadUtils::missingOrIncompleteModels(model(), names),
            (std::vector<std::string>{"Missing.mlmodelc", "NoData.mlmodelc", "Partial.mlmodelc",
                                      "Plain.mlmodelc", "absent.json"}));
  EXPECT_EQ(DownloadUtils::missingModels(model(), names),
            (std::vector<std::string>{"Missing.mlmodelc", "absent.json"}));
}

struct ValidationCase {
  std::string name;
  ModelCacheErrorKind kind;
  std::string description;
};

TEST_F(ModelCacheTest, ValidateCompiledModelNamesWhatIsWrong) {
  writeFile(model() / "Plain.mlmodelc", "x");
  fs::create_directories(model() / "Empty.mlmodelc");
  writeFile(model() / "NoGraph.mlmodelc" / "coremldata.bin", "{}");
  // A compiled ML Program: the binary container, its program and description, no weights.
  writeFile(model() / "NoWeights.mlmodelc" / "coremldata.bin", std::string("\xf6\x01\0\0", 4));
  writeFile(model() / "NoWeights.mlmodelc" / "metadata.json", "[]");
  writeFile(model() / "NoWeights.mlmodelc" / "model.mil",
            "w = const()[val = tensor<fp32, [2]>(BLOBFILE(path = "
            "string(\"@model_path/weights/weight.bin\"), offset = uint64(64)))];");
  const ValidationCase cases[] = {
      {"Missing.mlmodelc", ModelCacheErrorKind::fileNotFound,
       "Model file not found: Missing.mlmodelc"},
      {"Plain.mlmodelc", ModelCacheErrorKind::corruptFile,
       "Model path is not a directory: Plain.mlmodelc"},
      {"Empty.mlmodelc", ModelCacheErrorKind::corruptFile,
       "Missing coremldata.bin in model: Empty.mlmodelc"},
      {"NoGraph.mlmodelc", ModelCacheErrorKind::corruptFile,
       "Missing model.onnx in model: NoGraph.mlmodelc"},
      {"NoWeights.mlmodelc", ModelCacheErrorKind::corruptFile,
       "Missing weights/weight.bin in model: NoWeights.mlmodelc"},
  };
  for (const auto& c : cases) {
    try {
      DownloadUtils::validateCompiledModel(model() / c.name, c.name);
      ADD_FAILURE() << c.name;
    } catch (const ModelCacheError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_EQ(error.what(), c.description);
    }
  }
  platform::log::ScopedCaptureSink sink;
  EXPECT_THROW(DownloadUtils::validateCompiledModel(model() / "Empty.mlmodelc", "Empty.mlmodelc"),
               ModelCacheError);
  EXPECT_EQ(messages(sink), std::vector<std::string>{"Missing coremldata.bin in Empty.mlmodelc"});
  // With its weights the program is whole.
  writeFile(model() / "NoWeights.mlmodelc" / "weights" / "weight.bin", "w");
  EXPECT_NO_THROW(
      DownloadUtils::validateCompiledModel(model() / "NoWeights.mlmodelc", "NoWeights.mlmodelc"));
}

TEST_F(ModelCacheTest, EnsureDirectoryReplacesOurBlockingFile) {
  writeFile(model() / "voices", "stray");
  platform::log::ScopedCaptureSink sink;
  DownloadUtils::ensureDirectory(model() / "voices" / "zh", model());
  EXPECT_TRUE(fs::is_directory(model() / "voices" / "zh"));
  EXPECT_EQ(messages(sink), std::vector<std::string>{"Removing file blocking directory creation: " +
                                                     (model() / "voices").string()});
}

// A file at or above the model folder is not ours: it stays, and the call fails.
TEST_F(ModelCacheTest, EnsureDirectoryNeverDeletesAForeignFile) {
  writeFile(temp_ / "models", "someone else's");
  try {
    DownloadUtils::ensureDirectory(model() / "sub", model());
    FAIL() << "a foreign file must block";
  } catch (const ModelCacheError& error) {
    EXPECT_EQ(error.kind(), ModelCacheErrorKind::blockedByForeignFile);
    EXPECT_EQ(error.path(), temp_ / "models");
  }
  EXPECT_EQ(readFile(temp_ / "models"), "someone else's");
  EXPECT_THROW(DownloadUtils::ensureDirectory(temp_ / "other", model()), ModelCacheError);
}

TEST_F(ModelCacheTest, DeleteCorruptedCacheStaysInsideTheModelsFolder) {
  const fs::path models = temp_ / "models";
  {
    platform::log::ScopedCaptureSink sink;
    DownloadUtils::deleteCorruptedCache(model(), models);
    EXPECT_TRUE(sink.records().empty());
  }
  writeFile(model() / "vocab.json", "{}");
  {
    platform::log::ScopedCaptureSink sink;
    DownloadUtils::deleteCorruptedCache(model(), models);
    EXPECT_EQ(messages(sink), std::vector<std::string>{"Successfully deleted corrupted cache at " +
                                                       model().string()});
  }
  EXPECT_FALSE(fs::exists(model()));
  writeFile(temp_ / "precious" / "file", "keep");
  for (const fs::path& outside : {temp_ / "precious", models / ".." / "precious", models}) {
    DownloadUtils::deleteCorruptedCache(outside, models);
  }
  EXPECT_EQ(readFile(temp_ / "precious" / "file"), "keep");
}

TEST_F(ModelCacheTest, ClearCachesRemovesTheModelsAndSynthesisCaches) {
  const fs::path data = temp_ / "data";
  const fs::path cache = temp_ / "cache";
  writeFile(data / "Corvane" / "Models" / "vad" / "x", "x");
  writeFile(cache / "corvane" / "voice.bin", "x");
  writeFile(data / "Corvane" / "settings.json", "keep");
  const std::optional<std::string> previousData =
      getenv("XDG_DATA_HOME") ? std::optional<std::string>(getenv("XDG_DATA_HOME")) : std::nullopt;
  const std::optional<std::string> previousCache =
      getenv("XDG_CACHE_HOME") ? std::optional<std::string>(getenv("XDG_CACHE_HOME"))
                               : std::nullopt;
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  DownloadUtils::clearAllModelCaches();
  previousData ? setenv("XDG_DATA_HOME", previousData->c_str(), 1) : unsetenv("XDG_DATA_HOME");
  previousCache ? setenv("XDG_CACHE_HOME", previousCache->c_str(), 1) : unsetenv("XDG_CACHE_HOME");

  EXPECT_FALSE(fs::exists(data / "Corvane" / "Models"));
  EXPECT_FALSE(fs::exists(cache / "corvane"));
  EXPECT_EQ(readFile(data / "Corvane" / "settings.json"), "keep");

  writeFile(temp_ / "dir" / "silero-vad" / "x", "x");
  ModelHub::clearCache(Repo::vad, temp_ / "dir");
  EXPECT_FALSE(fs::exists(temp_ / "dir" / "silero-vad"));
  EXPECT_TRUE(fs::exists(temp_ / "dir"));
}

TEST(ModelCacheErrorsTest, FileNotFoundIsRecognisedInNestedErrors) {
  const auto notFound = std::make_exception_ptr(
      fs::filesystem_error("x", std::make_error_code(std::errc::no_such_file_or_directory)));
  EXPECT_TRUE(DownloadUtils::isFileNotFoundError(notFound));
  EXPECT_TRUE(DownloadUtils::isFileNotFoundError(std::make_exception_ptr(
      ModelCacheError(ModelCacheErrorKind::fileNotFound, "Model file not found: x", "x"))));
  EXPECT_FALSE(DownloadUtils::isFileNotFoundError(std::make_exception_ptr(
      fs::filesystem_error("x", std::make_error_code(std::errc::permission_denied)))));
  try {
    try {
      std::rethrow_exception(notFound);
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (...) {
    EXPECT_TRUE(DownloadUtils::isFileNotFoundError(std::current_exception()));
  }
  EXPECT_FALSE(DownloadUtils::isFileNotFoundError(nullptr));
}

TEST(ModelCacheErrorsTest, DigestHexStrings) {
  EXPECT_EQ(Digest::hexStrings({0x00, 0x0f, 0xab}), (std::vector<std::string>{"00", "0f", "ab"}));
}

}  // namespace
}  // namespace corvane
