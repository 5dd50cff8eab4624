#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/tts/kokoro/kokoro_ane_constants.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/kokoro_ane_model_cache_migration.h"
#include "engine/tts/kokoro/kokoro_ane_resource_downloader.h"
#include "platform/files/read_file.h"
#include "platform/net/digest.h"

namespace corvane::kokoro_ane_model_download_test {
namespace {

namespace fs = std::filesystem;
namespace Downloader = KokoroAneResourceDownloader;
using Coordinator = KokoroAneModelCacheMigrationCoordinator;

const std::string kKokoroRepo(KokoroAneConstants::repoId);
const std::string kCurrentProgram = "program [FlexibleShapeInformation = {}]";
const std::string kOldProgram = "program without shape table";

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string readText(const fs::path& file) {
  return platform::files::readWholeFile(file).value_or("<absent>");
}

class KokoroModelDownloadTest : public testing::DownloadFixture {
 protected:
  fs::path englishFolder() const { return models() / "kokoro-82m-coreml/ANE"; }

  // A compiled program's description is binary; ours is JSON.
  static inline const std::string kProgramDescription = std::string("\x01\0\0\0program", 11);

  // A bundle with a compiled program: current when it holds the marker.
  static void writeProgramBundle(const fs::path& bundle, const std::string& program) {
    writeText(bundle / "coremldata.bin", kProgramDescription);
    writeText(bundle / "metadata.json", "[]");
    writeText(bundle / "model.mil", program);
  }
  void addProgramBundleToHub(const std::string& path, const std::string& program) {
    hub_.addFile(kKokoroRepo, "main", path + "/coremldata.bin", kProgramDescription);
    hub_.addFile(kKokoroRepo, "main", path + "/metadata.json", "[]");
    hub_.addFile(kKokoroRepo, "main", path + "/model.mil", program);
  }
  // The whole English folder on the hub, every bundle current.
  void addEnglishRepository() {
    for (const auto& name : Coordinator::bundleNames())
      addCompiledModel(kKokoroRepo, "main", "ANE/" + name);
    hub_.addFile(kKokoroRepo, "main", "ANE/vocab.json", "{\"a\":1}");
    hub_.addFile(kKokoroRepo, "main", "ANE/af_heart.bin", std::string(16, 'v'));
  }
  // A complete local English folder whose bundles carry the marker.
  void writeEnglishFolder() {
    for (const auto& name : Coordinator::bundleNames()) {
      writeProgramBundle(englishFolder() / name, kCurrentProgram);
    }
    writeText(englishFolder() / "vocab.json", "{\"a\":1}");
    writeText(englishFolder() / "af_heart.bin", std::string(16, 'v'));
  }
  std::size_t requestsFor(const std::string& path) const {
    return hub_.requestsFor(hub_.resolveTarget(kKokoroRepo, "main", path)).size();
  }
};

TEST_F(KokoroModelDownloadTest, FoldersLieUnderTheGivenRootAndSpanishAndFrenchShareEnglish) {
  const struct {
    KokoroAneVariant variant;
    const char* folder;
    const char* voice;
  } cases[] = {
      {KokoroAneVariant::english, "kokoro-82m-coreml/ANE", "af_heart.bin"},
      {KokoroAneVariant::spanish, "kokoro-82m-coreml/ANE", "af_heart.bin"},
      {KokoroAneVariant::french, "kokoro-82m-coreml/ANE", "af_heart.bin"},
      {KokoroAneVariant::mandarin, "kokoro-82m-coreml/ANE-zh", "voices/zf_001.bin"},
      {KokoroAneVariant::japanese, "kokoro-82m-coreml/ANE-ja", "voices/jf_alpha.bin"},
  };
  for (const auto& entry : cases) {
    EXPECT_EQ(Downloader::repositoryFolder(entry.variant, models()), models() / entry.folder);
    const auto required = Downloader::requiredModelFiles(entry.variant);
    EXPECT_TRUE(required.contains(entry.voice)) << entry.folder;
    EXPECT_TRUE(required.contains("vocab.json"));
    EXPECT_TRUE(required.contains("KokoroTail_v2.mlmodelc"));
  }
  EXPECT_TRUE(
      Downloader::requiredModelFiles(KokoroAneVariant::mandarin).contains("g2pw/g2pw.mlmodelc"));
}

TEST_F(KokoroModelDownloadTest, ACompleteFolderIsFoundWithoutARequest) {
  writeEnglishFolder();
  EXPECT_EQ(Downloader::ensureModels(KokoroAneVariant::french, models()), englishFolder());
  EXPECT_TRUE(logged("Kokoro models (french) found in cache at " + englishFolder().string()));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(KokoroModelDownloadTest, AMissingFolderIsDownloadedWhole) {
  addEnglishRepository();
  EXPECT_EQ(Downloader::ensureModels(KokoroAneVariant::english, models()), englishFolder());
  EXPECT_TRUE(logged("Downloading Kokoro models (english) from HuggingFace..."));
  for (const auto& name : Downloader::requiredModelFiles(KokoroAneVariant::english)) {
    EXPECT_TRUE(fs::exists(englishFolder() / name)) << name;
  }
}

TEST_F(KokoroModelDownloadTest, OfflineModeReachesTheCallerAfterTheMessage) {
  DownloadUtils::setOfflineMode(true);
  try {
    Downloader::ensureModels(KokoroAneVariant::japanese, models());
    FAIL() << "expected networkDisabled";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::networkDisabled);
  }
  EXPECT_TRUE(logged("Downloading Kokoro models (japanese) from HuggingFace..."));
}

TEST_F(KokoroModelDownloadTest, ConcurrentLoadsOfTheSharedFolderDownloadItOnce) {
  addEnglishRepository();
  std::vector<std::future<fs::path>> loads;
  for (const auto variant :
       {KokoroAneVariant::english, KokoroAneVariant::spanish, KokoroAneVariant::french}) {
    loads.push_back(std::async(std::launch::async, [this, variant] {
      return Downloader::ensureModels(variant, models());
    }));
  }
  for (auto& load : loads) EXPECT_EQ(load.get(), englishFolder());
  EXPECT_EQ(requestsFor("ANE/af_heart.bin"), 1U);
  EXPECT_EQ(requestsFor("ANE/KokoroVocoder.mlmodelc/model.onnx"), 1U);
}

class KokoroCacheMigrationTest : public KokoroModelDownloadTest {
 protected:
  fs::path vocoder() const { return englishFolder() / "KokoroVocoder.mlmodelc"; }
  fs::path vocoderBackup() const {
    return englishFolder() / "KokoroVocoder.mlmodelc.pre-flexible-shape-migration";
  }
  void migrate() {
    Coordinator::shared().migrateIfNeeded(Repo::kokoroAne, models(), englishFolder());
  }
};

TEST_F(KokoroCacheMigrationTest, BundlesOfOursAndMarkedProgramsAreCurrent) {
  writeProgramBundle(englishFolder() / "KokoroAlbert.mlmodelc", kCurrentProgram);
  writeProgramBundle(englishFolder() / "KokoroTail_v2.mlmodelc", kOldProgram);
  writeText(englishFolder() / "KokoroNoise_v2.mlmodelc/model.onnx", "onnx");
  // Bundles a killed download left unfinished are no older build's: the download resumes them.
  writeText(englishFolder() / "KokoroVocoder.mlmodelc/coremldata.bin", "{}");
  writeText(englishFolder() / "KokoroProsody_v2.mlmodelc/coremldata.bin", kProgramDescription);
  writeText(englishFolder() / "KokoroProsody_v2.mlmodelc/weights/weight.bin.partial", "w");
  EXPECT_EQ(Coordinator::staleBundleNames(englishFolder(), Coordinator::bundleNames()),
            (std::vector<std::string>{"KokoroTail_v2.mlmodelc"}));
}

TEST_F(KokoroCacheMigrationTest, ACurrentFolderIsLeftAlone) {
  writeEnglishFolder();
  migrate();
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(messages().empty());
}

TEST_F(KokoroCacheMigrationTest, AnOldBundleIsReplacedAndItsBackupDropped) {
  writeEnglishFolder();
  writeProgramBundle(vocoder(), kOldProgram);
  addProgramBundleToHub("ANE/KokoroVocoder.mlmodelc", kCurrentProgram);
  hub_.addFile(kKokoroRepo, "main", "ANE/vocab.json", "{\"a\":1}");
  hub_.addFile(kKokoroRepo, "main", "ANE/af_heart.bin", std::string(16, 'v'));
  migrate();
  EXPECT_TRUE(
      logged("Replacing legacy Kokoro ANE bundles without OS 27 flexible-shape metadata: "
             "KokoroVocoder.mlmodelc"));
  EXPECT_EQ(readText(vocoder() / "model.mil"), kCurrentProgram);
  EXPECT_FALSE(fs::exists(vocoderBackup()));
  EXPECT_TRUE(logged("Kokoro ANE flexible-shape cache migration completed"));
}

TEST_F(KokoroCacheMigrationTest, ReplacementsThatAreStillOldPutTheOldBundlesBack) {
  writeEnglishFolder();
  writeProgramBundle(vocoder(), kOldProgram);
  writeProgramBundle(englishFolder() / "KokoroAlbert.mlmodelc", kOldProgram + " albert");
  addProgramBundleToHub("ANE/KokoroVocoder.mlmodelc", "still old");
  addProgramBundleToHub("ANE/KokoroAlbert.mlmodelc", "still old");
  try {
    migrate();
    FAIL() << "expected downloadFailed";
  } catch (const KokoroAneError& error) {
    EXPECT_EQ(error.kind(), KokoroAneErrorKind::downloadFailed);
    EXPECT_NE(std::string(error.what())
                  .find("Replacement bundles still lack FlexibleShapeInformation: "
                        "KokoroAlbert.mlmodelc, KokoroVocoder.mlmodelc"),
              std::string::npos)
        << error.what();
  }
  EXPECT_EQ(readText(vocoder() / "model.mil"), kOldProgram);
  EXPECT_EQ(readText(englishFolder() / "KokoroAlbert.mlmodelc/model.mil"), kOldProgram + " albert");
  EXPECT_FALSE(fs::exists(vocoderBackup()));
}

TEST_F(KokoroCacheMigrationTest, AFailedDownloadPutsTheOldBundlesBack) {
  writeEnglishFolder();
  writeProgramBundle(vocoder(), kOldProgram);
  DownloadUtils::setOfflineMode(true);
  EXPECT_THROW(migrate(), DownloadError);
  EXPECT_EQ(readText(vocoder() / "model.mil"), kOldProgram);
  EXPECT_FALSE(fs::exists(vocoderBackup()));
}

TEST_F(KokoroCacheMigrationTest, AnInterruptedRunIsRecoveredThenMigratedAgain) {
  writeEnglishFolder();
  fs::remove_all(vocoder());
  writeProgramBundle(vocoderBackup(), kOldProgram);
  addProgramBundleToHub("ANE/KokoroVocoder.mlmodelc", kCurrentProgram);
  migrate();
  EXPECT_TRUE(
      logged("Recovered interrupted Kokoro ANE cache migration for KokoroVocoder.mlmodelc"));
  EXPECT_TRUE(logged("Kokoro ANE flexible-shape cache migration completed"));
  EXPECT_EQ(readText(vocoder() / "model.mil"), kCurrentProgram);
  EXPECT_FALSE(fs::exists(vocoderBackup()));
}

TEST_F(KokoroCacheMigrationTest, ABackupBesideAGoodBundleIsDropped) {
  writeEnglishFolder();
  writeProgramBundle(vocoderBackup(), kOldProgram);
  migrate();
  EXPECT_FALSE(fs::exists(vocoderBackup()));
  EXPECT_EQ(readText(vocoder() / "model.mil"), kCurrentProgram);
  EXPECT_TRUE(hub_.requests().empty());
}

// A kill during the download leaves a bundle that exists without being whole: it is neither
// found in cache nor set aside as an older build's bundle, but resumed where it stopped.
TEST_F(KokoroCacheMigrationTest, ABundleAKillLeftHalfWayIsResumed) {
  addEnglishRepository();
  const std::string weights(256 * 1024 + 100, 'w');
  const std::string onnx = "ANE/KokoroVocoder.mlmodelc/model.onnx";
  hub_.addFile(kKokoroRepo, "main", onnx, weights);
  writeEnglishFolder();
  fs::remove_all(vocoder());
  writeText(vocoder() / "coremldata.bin", "{\"model\":\"ANE/KokoroVocoder.mlmodelc\"}");
  writeText(vocoder() / "model.onnx.partial", weights.substr(0, 256 * 1024));
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  digest.update(weights);
  writeText(vocoder() / "model.onnx.partial.etag",
            "\"" + platform::net::hexString(digest.finish()) + "\"");

  Downloader::ensureModels(KokoroAneVariant::english, models());

  EXPECT_FALSE(logged("Kokoro models (english) found in cache at " + englishFolder().string()));
  EXPECT_FALSE(fs::exists(vocoderBackup()));
  EXPECT_EQ(readText(vocoder() / "model.onnx"), weights);
  const auto requests = hub_.requestsFor(hub_.resolveTarget(kKokoroRepo, "main", onnx));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].headers.value("Range"), "bytes=262144-");
}

TEST_F(KokoroCacheMigrationTest, EnsureModelsMigratesBeforeItCountsTheFolder) {
  writeEnglishFolder();
  writeProgramBundle(vocoder(), kOldProgram);
  addProgramBundleToHub("ANE/KokoroVocoder.mlmodelc", kCurrentProgram);
  Downloader::ensureModels(KokoroAneVariant::english, models());
  EXPECT_EQ(readText(vocoder() / "model.mil"), kCurrentProgram);
  EXPECT_TRUE(logged("Kokoro models (english) found in cache at " + englishFolder().string()));
}

}  // namespace
}  // namespace corvane::kokoro_ane_model_download_test
