#include "engine/models/file_set_download.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <system_error>

#include "engine/models/download_error.h"
#include "engine/models/download_paths.h"
#include "engine/models/testing/download_fixture.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using platform::net::testing::TestHub;
using testing::readFile;
using testing::writeFile;

constexpr const char* kCohereRepo = "CorvaneLabs/cohere-transcribe-03-2026-coreml";

class FileSetDownloadTest : public testing::DownloadFixture {
 protected:
  void addFiles(int count) {
    for (int index = 0; index < count; ++index) {
      hub_.addFile(kCohereRepo, "main", name(index), "content of file " + std::to_string(index));
    }
  }
  static std::string name(int index) {
    return "q8/file" + std::string(index < 10 ? "0" : "") + std::to_string(index) + ".bin";
  }
  void download(const DownloadUtils::ExcludeRule& exclude = {}, int maxConcurrentFiles = 4) {
    DownloadUtils::downloadFiles(Repo::cohereTranscribeCoreml, "q8", models(),
                                 quietConfig(maxConcurrentFiles), recorder(), exclude);
  }
  std::vector<std::string> countLines() const {
    std::vector<std::string> lines;
    for (const auto& line : messages()) {
      if (line.starts_with("Downloaded ") && line.ends_with(" q8 files")) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(FileSetDownloadTest, OfflineModeRefusesWithTheLabel) {
  DownloadUtils::setOfflineMode(true);
  try {
    download();
    FAIL() << "offline mode must refuse";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::networkDisabled);
    EXPECT_STREQ(error.what(), "Corvane offline mode: download(cohere-transcribe/q8/q8) blocked");
  }
  EXPECT_TRUE(reports().empty());
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(FileSetDownloadTest, ExcludingEverythingStillReportsAndLogs) {
  addFiles(2);
  download([](const std::string&) { return true; });
  EXPECT_EQ(reports(), (std::vector<DownloadProgress>{{0, DownloadPhase::listing()},
                                                      {1.0, DownloadPhase::downloading(0, 0)}}));
  EXPECT_TRUE(logged("Found 0 files in q8"));
  EXPECT_TRUE(logged("Downloaded q8 from cohere-transcribe/q8"));
  EXPECT_EQ(fileRequests(), 0u);
}

TEST_F(FileSetDownloadTest, AnExcludedFolderIsNotListed) {
  hub_.addFile(kCohereRepo, "main", "q8/keep.json", "{}");
  hub_.addFile(kCohereRepo, "main", "q8/skip/inner.json", "{}");
  download([](const std::string& path) { return path == "q8/skip"; });
  EXPECT_TRUE(fs::exists(models() / "q8" / "keep.json"));
  EXPECT_FALSE(fs::exists(models() / "q8" / "skip"));
  EXPECT_TRUE(hub_.requestsFor(TestHub::treeTarget(kCohereRepo, "main", "q8/skip")).empty());
}

TEST_F(FileSetDownloadTest, PresentFilesCountButAreNotFetched) {
  addFiles(12);
  for (int index = 0; index < 5; ++index) {
    writeFile(models() / name(index), "content of file " + std::to_string(index));
  }
  download({}, 0);
  EXPECT_EQ(countLines(),
            (std::vector<std::string>{"Downloaded 10/12 q8 files", "Downloaded 12/12 q8 files"}));
  EXPECT_EQ(readFile(models() / name(0)), "content of file 0");
  EXPECT_EQ(readFile(models() / name(11)), "content of file 11");
  EXPECT_EQ(fileRequests(), 7u);
  const auto progress = reports();
  EXPECT_EQ(progress.back(), (DownloadProgress{1.0, DownloadPhase::downloading(12, 12)}));
  for (std::size_t index = 2; index < progress.size(); ++index) {
    EXPECT_GE(progress[index].fractionCompleted, progress[index - 1].fractionCompleted);
  }
}

// A download keeps only what is the listed file; anything else at its place is replaced, so a
// broken copy never outlives a download from a sound hub.
TEST_F(FileSetDownloadTest, APresentCopyStaysOnlyWhenItIsTheListedFile) {
  const std::string content = "the listed bytes";
  const fs::path listedCopy = models() / "elsewhere" / "copy.bin";
  writeFile(listedCopy, content);
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> place;
    bool kept;
  };
  const Case cases[] = {
      {"listed-bytes", [&](const fs::path& at) { writeFile(at, content); }, true},
      {"link-to-listed-bytes", [&](const fs::path& at) { fs::create_symlink(listedCopy, at); },
       true},
      {"cut-short", [&](const fs::path& at) { writeFile(at, content.substr(0, 5)); }, false},
      {"empty", [](const fs::path& at) { writeFile(at, ""); }, false},
      {"other-bytes-of-the-listed-size",
       [&](const fs::path& at) { writeFile(at, std::string(content.size(), '#')); }, false},
      {"folder", [](const fs::path& at) { fs::create_directories(at / "inner"); }, false},
  };
  for (const Case& c : cases) {
    for (const bool lfs : {true, false}) {
      const std::string path = std::string("q8/") + (lfs ? "lfs-" : "blob-") + c.name + ".bin";
      TestHub::FileOptions options;
      options.lfs = lfs;
      hub_.addFile(kCohereRepo, "main", path, content, options);
      fs::create_directories((models() / path).parent_path());
      c.place(models() / path);
    }
  }
  download();
  for (const Case& c : cases) {
    for (const bool lfs : {true, false}) {
      const std::string path = std::string("q8/") + (lfs ? "lfs-" : "blob-") + c.name + ".bin";
      EXPECT_EQ(readFile(models() / path), content) << path;
      EXPECT_TRUE(fs::is_regular_file(models() / path)) << path;
      EXPECT_EQ(hub_.requestsFor(TestHub::resolveTarget(kCohereRepo, "main", path)).size(),
                c.kept ? 0u : 1u)
          << path;
      const std::string warning =
          "The copy of " + path + " at " + (models() / path).string() + " is not the listed file (";
      const auto lines = messages();
      EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.starts_with(warning); }),
                !c.kept)
          << path;
    }
  }
}

TEST_F(FileSetDownloadTest, ParallelFilesAllArrive) {
  addFiles(12);
  hub_.addFile(kCohereRepo, "main", "q8/empty.txt", "");
  download({}, 3);
  for (int index = 0; index < 12; ++index) {
    EXPECT_EQ(readFile(models() / name(index)), "content of file " + std::to_string(index));
  }
  EXPECT_TRUE(fs::exists(models() / "q8" / "empty.txt"));
  // Files finish on several threads, so their lines may come in any order.
  std::vector<std::string> lines = countLines();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"Downloaded 10/13 q8 files", "Downloaded 13/13 q8 files",
                                      "Downloaded 5/13 q8 files"}));
}

TEST_F(FileSetDownloadTest, AFailedFileStopsTheCallAndASecondCallResumes) {
  addFiles(5);
  hub_.enqueue(TestHub::resolveTarget(kCohereRepo, "main", name(2)), TestHub::status(404));
  try {
    download({}, 1);
    FAIL() << "the 404 must end the call";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::downloadFailed);
  }
  EXPECT_TRUE(fs::exists(models() / name(1)));
  EXPECT_FALSE(fs::exists(models() / name(2)));
  EXPECT_FALSE(fs::exists(models() / name(3)));
  hub_.clearRequests();
  download({}, 1);
  EXPECT_EQ(fileRequests(), 3u);
  EXPECT_EQ(readFile(models() / name(4)), "content of file 4");
}

TEST_F(FileSetDownloadTest, AFileThatDoesNotMatchItsListedDigestIsNeverKept) {
  TestHub::FileOptions wrong;
  wrong.lfs = false;
  wrong.listedId = std::string(40, 'b');
  hub_.addFile(kCohereRepo, "main", "q8/vocab.json", "{\"v\":1}", wrong);
  runAdvancing([&] {
    EXPECT_THROW(
        DownloadUtils::downloadFiles(Repo::cohereTranscribeCoreml, "q8", models(), quietConfig(),
                                     nullptr, {}, std::nullopt, TransferContext{{}, &clock_}),
        DownloadError);
  });
  EXPECT_FALSE(fs::exists(models() / "q8" / "vocab.json"));
}

TEST_F(FileSetDownloadTest, AnUnmarkedFolderIsListedForReconciliationOnlyAtAPinnedRevision) {
  for (const char* revision : {"main", "pinned"}) {
    hub_.addFile(kCohereRepo, revision, "q8/vocab.json", "{\"v\":1}");
  }
  writeFile(models() / "q8" / "vocab.json", "{\"v\":1}");
  writeFile(models() / "q8" / "stale.json", "old");
  const std::string mainListing = TestHub::treeTarget(kCohereRepo, "main", "q8");
  DownloadUtils::downloadFiles(Repo::cohereTranscribeCoreml, "q8", models(), quietConfig(), nullptr,
                               {}, platform::net::HttpSessionConfiguration{});
  EXPECT_EQ(hub_.requestsFor(mainListing).size(), 1u);
  EXPECT_TRUE(fs::exists(models() / "q8" / "stale.json"));

  ModelRegistry::setRevisionOverrides({{kCohereRepo, "pinned"}});
  download();
  EXPECT_EQ(hub_.requestsFor(TestHub::treeTarget(kCohereRepo, "pinned", "q8")).size(), 2u);
  EXPECT_FALSE(fs::exists(models() / "q8" / "stale.json"));
  EXPECT_EQ(readFile(models() / "q8" / ".corvane-revision"), "pinned\n");
  EXPECT_TRUE(
      hub_.requestsFor(TestHub::resolveTarget(kCohereRepo, "pinned", "q8/vocab.json")).empty());
}

TEST_F(FileSetDownloadTest, ADanglingLinkIsMissingAndIsReplacedRatherThanFollowed) {
  hub_.addFile(kCohereRepo, "main", "q8/vocab.json", "{\"v\":1}");
  hub_.addFile(kCohereRepo, "main", "q8/empty.txt", "");
  fs::create_directories(models() / "q8");
  fs::create_symlink(models() / "gone.json", models() / "q8" / "vocab.json");
  fs::create_symlink(models() / "gone.txt", models() / "q8" / "empty.txt");

  download();

  EXPECT_EQ(fileRequests(), 1u);
  for (const char* name : {"vocab.json", "empty.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(models() / "q8" / name))) << name;
  }
  EXPECT_EQ(readFile(models() / "q8" / "vocab.json"), "{\"v\":1}");
  EXPECT_FALSE(fs::exists(models() / "gone.json"));
  EXPECT_FALSE(fs::exists(models() / "gone.txt"));
}

TEST_F(FileSetDownloadTest, AFinishedFileReplacesAFileOrLinkAtItsPlaceButNotAFolder) {
  hub_.addFile(kCohereRepo, "main", "q8/vocab.json", "fresh");
  const fs::path outside = models() / "outside.txt";
  writeFile(outside, "keep me");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> place;
    bool refused;
  };
  const Case cases[] = {
      {"file", [](const fs::path& at) { writeFile(at, "stale"); }, false},
      {"link", [&](const fs::path& at) { fs::create_symlink(outside, at); }, false},
      {"dangling-link", [&](const fs::path& at) { fs::create_symlink(models() / "nowhere", at); },
       false},
      {"folder", [](const fs::path& at) { fs::create_directory(at); }, true},
  };
  for (const Case& c : cases) {
    const fs::path directory = models() / c.name;
    const fs::path destination = directory / "q8" / "vocab.json";
    // Whatever it is appears while the file is on its way, after the check for a present file.
    bool placed = false;
    const ProgressHandler placeWhileDownloading = [&](const DownloadProgress& progress) {
      if (!placed && progress.phase.kind == DownloadPhase::Kind::downloading &&
          progress.phase.completedFiles == 0 && progress.fractionCompleted > 0) {
        placed = true;
        c.place(destination);
      }
    };
    const auto fetch = [&] {
      DownloadUtils::downloadFiles(Repo::cohereTranscribeCoreml, "q8", directory, quietConfig(),
                                   placeWhileDownloading);
    };
    if (c.refused) {
      try {
        fetch();
        ADD_FAILURE() << c.name << ": a folder must refuse the file";
      } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::make_error_code(std::errc::is_a_directory)) << c.name;
        EXPECT_NE(
            std::string(error.what()).find("A folder stands where the downloaded file belongs"),
            std::string::npos)
            << error.what();
      }
      EXPECT_TRUE(fs::is_directory(destination)) << c.name;
      EXPECT_EQ(readFile(DownloadUtils::partialPath(destination)), "fresh") << c.name;
    } else {
      fetch();
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(destination))) << c.name;
      EXPECT_EQ(readFile(destination), "fresh") << c.name;
    }
    EXPECT_TRUE(placed) << c.name;
  }
  EXPECT_EQ(readFile(outside), "keep me");
  EXPECT_FALSE(fs::exists(models() / "nowhere"));
}

// Whatever took a listed file away while the download ran (the download's own working files
// once did), the download does not say it is done without it.
TEST_F(FileSetDownloadTest, ItIsDoneOnlyWithEveryListedFileInPlace) {
  addFiles(2);
  EXPECT_THROW(
      DownloadUtils::downloadFiles(Repo::cohereTranscribeCoreml, "q8", models(), quietConfig(1),
                                   [&](const DownloadProgress& progress) {
                                     if (progress.phase.completedFiles == 2)
                                       fs::remove(models() / name(0));
                                   },
                                   {}),
      fs::filesystem_error);
  EXPECT_FALSE(logged("Downloaded q8 from cohere-transcribe/q8"));
}

TEST_F(FileSetDownloadTest, AFolderThatClimbsOutIsRefused) {
  EXPECT_THROW(DownloadUtils::downloadFiles(Repo::cohereTranscribeCoreml, "../elsewhere", models(),
                                            quietConfig(), nullptr),
               std::invalid_argument);
  EXPECT_TRUE(hub_.requests().empty());
}

struct SnapshotRuleCase {
  std::string path;
  bool isDirectory;
  bool expected;
};

TEST(FileSetRulesTest, MatchesLocalSnapshot) {
  const std::set<std::string> models = {"cohere_encoder.mlmodelc"};
  const std::set<std::string> files = {"vocab.json", "voices/a.bin"};
  const SnapshotRuleCase cases[] = {
      {"q8/cohere_encoder.mlmodelc", true, true},
      {"q8/cohere_encoder.mlmodelc/weights/weight.bin", false, true},
      {"q8/vocab.json", false, true},
      {"q8/cohere_decoder.mlmodelc", true, false},
      {"q8/voices", true, true},
      {"q8/voices", false, false},
      {"q8/other.json", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadUtils::matchesLocalSnapshot(c.path, c.isDirectory, "q8", models, files),
              c.expected)
        << c.path;
  }
  EXPECT_TRUE(DownloadUtils::matchesLocalSnapshot("q8/anything", false, "q8", {""}, {}));
}

}  // namespace
}  // namespace corvane
