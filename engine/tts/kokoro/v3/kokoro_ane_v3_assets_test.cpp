#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/model_cache.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_assets.h"
#include "engine/tts/kokoro/v3/testing/kokoro_v3_hub_release.h"
#include "platform/error/error.h"
#include "platform/json/json.h"

namespace corvane {
namespace kokoro_ane_v3_assets_test {

namespace fs = std::filesystem;
namespace V3 = KokoroAneV3Assets;
using testing::fileText;
using testing::HubRelease;
using testing::kBaseRevision;
using testing::kKokoroRepo;
using testing::kPinnedRevision;
using testing::writeFile;

// The message of what `work` throws; for the engine's error, the part after its kind's label.
std::string failureOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const KokoroAneError& error) {
    const std::string text = error.what();
    const auto colon = text.find(": ");
    return colon == std::string::npos ? text : text.substr(colon + 2);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no error>";
}

class KokoroAneV3AssetsTest : public testing::DownloadFixture {
 protected:
  void TearDown() override {
    ModelRegistry::setRepoIdOverrides({});
    DownloadFixture::TearDown();
  }

  fs::path ensure(const V3::Pins& pins, KokoroAneVariant variant = KokoroAneVariant::english) {
    TransferContext context;
    context.clock = &clock_;
    fs::path folder;
    runAdvancing([&] { folder = V3::ensureAssets(variant, models(), pins, context); });
    return folder;
  }

  fs::path languageFolder(const std::string& code = "en") const {
    return models() / "kokoro-82m-coreml" / "ANE-v3" / kPinnedRevision / code;
  }

  std::size_t treeRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub_.requests()) {
      if (request.target.find("/tree/") != std::string::npos) ++count;
    }
    return count;
  }

  HubRelease release_;
};

TEST_F(KokoroAneV3AssetsTest, FillsAnEmptyRootAndVerifiesEveryFileWithoutFetchingAgain) {
  const auto pins = release_.publish(hub_);
  const fs::path folder = ensure(pins);
  EXPECT_EQ(folder, languageFolder());
  for (const auto& [path, content] : release_.v3Files) EXPECT_EQ(fileText(folder / path), content);
  for (const auto& [path, content] : release_.baseFiles) {
    EXPECT_EQ(fileText(folder / "base" / path.substr(4)), content) << path;
  }
  EXPECT_EQ(fileText(folder / "vocab.json"), release_.vocab);
  EXPECT_EQ(fileText(folder / "voices" / "af_heart.bin"), testing::voiceBytes());
  EXPECT_EQ(fileText(folder / "manifest.json"), release_.manifest());
  const auto index = V3::decodeTreeFiles(fileText(folder / "base-index-v3.json"));
  EXPECT_EQ(index.size(), release_.baseFiles.size());

  hub_.clearRequests();
  EXPECT_EQ(ensure(pins), folder);
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(KokoroAneV3AssetsTest, AFailedCallWritesNoManifestAndTheNextFetchesOnlyWhatIsMissing) {
  release_.extraBaseRevisionFiles.clear();  // no default voice on the hub
  auto pins = release_.publish(hub_);
  EXPECT_THROW(ensure(pins), std::exception);
  EXPECT_FALSE(fs::exists(languageFolder() / "manifest.json"));
  EXPECT_TRUE(fs::exists(languageFolder() / "fast" / "native-source.json"));

  hub_.addFile(kKokoroRepo, kBaseRevision, "ANE/af_heart.bin", testing::voiceBytes());
  hub_.clearRequests();
  ensure(pins);
  std::vector<std::string> fetched;
  for (const auto& request : hub_.requests()) fetched.push_back(request.target);
  // The manifest, then the voice: the listing that gives its digest, and the voice itself.
  EXPECT_EQ(
      fetched,
      (std::vector<std::string>{
          "/" + std::string(kKokoroRepo) + "/resolve/" + kPinnedRevision + "/ANE-v3/manifest.json",
          platform::net::testing::TestHub::treeTarget(kKokoroRepo, kBaseRevision, "ANE"),
          "/" + std::string(kKokoroRepo) + "/resolve/" + kBaseRevision + "/ANE/af_heart.bin"}));
  EXPECT_EQ(fileText(languageFolder() / "manifest.json"), release_.manifest());
}

TEST_F(KokoroAneV3AssetsTest, AChangedLocalManifestIsNotTrusted) {
  const auto pins = release_.publish(hub_);
  ensure(pins);
  std::string tampered = release_.manifest();
  tampered[tampered.size() / 2] ^= 1;
  writeFile(languageFolder() / "manifest.json", tampered);
  hub_.clearRequests();
  ensure(pins);
  EXPECT_EQ(fileRequests(), 1U);
  EXPECT_EQ(fileText(languageFolder() / "manifest.json"), release_.manifest());
}

TEST_F(KokoroAneV3AssetsTest, AManifestOtherThanThePinnedOneFails) {
  auto pins = release_.publish(hub_);
  pins.englishManifestSHA256 = testing::sha256Of("another manifest");
  EXPECT_EQ(failureOf([&] { ensure(pins); }), "Invalid pinned v3 manifest checksum");
  EXPECT_FALSE(fs::exists(languageFolder() / "fast"));
}

struct DependencyCase {
  const char* name;
  std::function<void(HubRelease&)> change;
  KokoroAneVariant variant;
  bool accepted;
};

class KokoroAneV3DependencyTest : public KokoroAneV3AssetsTest,
                                  public ::testing::WithParamInterface<DependencyCase> {};

TEST_P(KokoroAneV3DependencyTest, ChecksTheBaseReleaseTheManifestNames) {
  GetParam().change(release_);
  const auto pins = release_.publish(hub_);
  if (GetParam().accepted) {
    EXPECT_NO_THROW(ensure(pins, GetParam().variant));
  } else {
    EXPECT_EQ(failureOf([&] { ensure(pins, GetParam().variant); }),
              "Unexpected v3 checkpoint dependencies");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KokoroAneV3DependencyTest,
    ::testing::Values(DependencyCase{"ModelsInAnotherOrder",
                                     [](HubRelease& r) {
                                       std::reverse(r.baseModels.begin(), r.baseModels.end());
                                     },
                                     KokoroAneVariant::english, true},
                      DependencyCase{"AnEighthModel",
                                     [](HubRelease& r) { r.baseModels.push_back("KokoroExtra"); },
                                     KokoroAneVariant::english, false},
                      DependencyCase{"NoiseWithoutItsSuffix",
                                     [](HubRelease& r) {
                                       std::replace(r.baseModels.begin(), r.baseModels.end(),
                                                    std::string("KokoroNoise_v2"),
                                                    std::string("KokoroNoise"));
                                     },
                                     KokoroAneVariant::english, false},
                      DependencyCase{"JapaneseManifestOfEnglish",
                                     [](HubRelease& r) { r.remoteDirectory = "ANE-v3/ja"; },
                                     KokoroAneVariant::japanese, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KokoroAneV3AssetsTest, AFileWithTheRightSizeAndAWrongDigestIsFetchedAgain) {
  const auto pins = release_.publish(hub_);
  ensure(pins);
  const std::string path = "fast/KokoroAlbert_32.mlpackage/model.onnx";
  std::string wrong = release_.v3Files[path];
  wrong[0] ^= 1;
  writeFile(languageFolder() / path, wrong);
  hub_.clearRequests();
  ensure(pins);
  EXPECT_EQ(fileText(languageFolder() / path), release_.v3Files[path]);
  EXPECT_EQ(hub_.requestsFor(platform::net::testing::TestHub::resolveTarget(
                                 kKokoroRepo, kPinnedRevision, "ANE-v3/" + path))
                .size(),
            1U);
}

TEST_F(KokoroAneV3AssetsTest, AFetchedFileThatDoesNotMatchIsNotWritten) {
  const std::string path = "fast/native-source.json";
  release_.listedBytes[path] = static_cast<std::int64_t>(release_.v3Files[path].size()) + 1;
  const auto pins = release_.publish(hub_);
  writeFile(languageFolder() / path, "old local copy");
  EXPECT_EQ(failureOf([&] { ensure(pins); }), "Checksum mismatch: " + path);
  EXPECT_EQ(fileText(languageFolder() / path), "old local copy");
  EXPECT_FALSE(fs::exists(languageFolder() / "manifest.json"));
}

TEST_F(KokoroAneV3AssetsTest, AnHtmlPageAnsweredWithSuccessNeverLands) {
  const std::string path = "fast/KokoroSourceGenerator.mlpackage/Manifest.json";
  const auto pins = release_.publish(hub_);
  const std::string target = platform::net::testing::TestHub::resolveTarget(
      kKokoroRepo, kPinnedRevision, "ANE-v3/" + path);
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto page = platform::net::testing::TestHub::htmlPage(200);
    hub_.enqueue(target, page);
  }
  EXPECT_THROW(ensure(pins), DownloadError);
  EXPECT_FALSE(fs::exists(languageFolder() / path));
  EXPECT_NO_THROW(ensure(pins));
  EXPECT_EQ(fileText(languageFolder() / path), release_.v3Files[path]);
}

TEST_F(KokoroAneV3AssetsTest, AnInterruptedDownloadIsRetriedWhole) {
  const std::string path = "decoder/KokoroDecoderPre_200.mlpackage/model.onnx";
  release_.v3Files[path] = std::string(200000, 'w');
  const auto pins = release_.publish(hub_);
  platform::net::testing::TestHttpResponse cut;
  cut.stallAfterBytes = 1000;
  cut.closeAtStall = true;
  hub_.enqueueShaped(platform::net::testing::TestHub::resolveTarget(kKokoroRepo, kPinnedRevision,
                                                                    "ANE-v3/" + path),
                     cut);
  ensure(pins);
  EXPECT_EQ(fileText(languageFolder() / path), release_.v3Files[path]);
}

TEST_F(KokoroAneV3AssetsTest, ACancelledCallStopsBeforeTheNextFile) {
  const auto pins = release_.publish(hub_);
  ensure(pins);
  const fs::path missing = languageFolder() / "fast" / "native-source.json";
  fs::remove(missing);
  hub_.clearRequests();
  std::stop_source stop;
  stop.request_stop();
  TransferContext context;
  context.stop = stop.get_token();
  EXPECT_THROW(V3::ensureAssets(KokoroAneVariant::english, models(), pins, context),
               platform::CancellationError);
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_FALSE(fs::exists(missing));

  fs::remove(languageFolder() / "manifest.json");
  EXPECT_THROW(V3::ensureAssets(KokoroAneVariant::english, models(), pins, context),
               platform::CancellationError);
  EXPECT_FALSE(fs::exists(languageFolder() / "manifest.json"));
}

TEST_F(KokoroAneV3AssetsTest, ListsTheBaseAcrossPagesAlsoUnderARepositoryOverride) {
  for (const bool overridden : {false, true}) {
    SCOPED_TRACE(overridden);
    platform::testing::TemporaryFolder root;
    const std::string listingRepo = overridden ? "mirror/kokoro" : kKokoroRepo;
    ModelRegistry::setRepoIdOverrides(
        overridden ? std::map<std::string, std::string>{{kKokoroRepo, listingRepo}}
                   : std::map<std::string, std::string>{});
    hub_.setPageSize(3);
    const auto pins = release_.publish(hub_, listingRepo);
    TransferContext context;
    context.clock = &clock_;
    runAdvancing([&] { V3::ensureAssets(KokoroAneVariant::english, root.path(), pins, context); });
    const auto index = V3::decodeTreeFiles(fileText(root.path() / "kokoro-82m-coreml/ANE-v3" /
                                                    kPinnedRevision / "en/base-index-v3.json"));
    EXPECT_EQ(index.size(), release_.baseFiles.size());
  }
}

TEST_F(KokoroAneV3AssetsTest, RefusesListingPagesThatLoopOrLeaveTheRepository) {
  const auto pins = release_.publish(hub_);
  const std::string first =
      platform::net::testing::TestHub::treeTarget(kKokoroRepo, kBaseRevision, "ANE");
  const std::string second = first + "?cursor=1";
  const auto linkingTo = [&](const std::string& target) {
    platform::net::testing::TestHttpResponse page =
        platform::net::testing::TestHub::status(200, "[]");
    page.headers.set("Link", "<" + hub_.baseURL() + target + ">; rel=\"next\"");
    return page;
  };
  // A loop ends the listing with what it gave, which holds no package.
  hub_.enqueue(first, linkingTo(second));
  hub_.enqueue(second, linkingTo(first));
  EXPECT_EQ(failureOf([&] { ensure(pins); }), "Pinned base packages are incomplete");

  // A next page in another repository is never asked for.
  hub_.clearRequests();
  hub_.enqueue(first, linkingTo(platform::net::testing::TestHub::treeTarget("other/repo",
                                                                            kBaseRevision, "ANE")));
  EXPECT_EQ(failureOf([&] { ensure(pins); }), "Received an invalid response from Hugging Face.");
  for (const auto& request : hub_.requests()) {
    EXPECT_EQ(request.target.find("other/repo"), std::string::npos) << request.target;
  }
  EXPECT_FALSE(fs::exists(languageFolder() / "base-index-v3.json"));
}

TEST_F(KokoroAneV3AssetsTest, AListingWithoutAPackageFileIsIncompleteAndWritesNoIndex) {
  release_.baseFiles.erase("ANE/KokoroVocoder.mlpackage/model.onnx");
  release_.baseFiles["ANE/KokoroVocoder.mlpackage/extra.txt"] = "not enough";
  const auto pins = release_.publish(hub_);
  EXPECT_EQ(failureOf([&] { ensure(pins); }), "Pinned base packages are incomplete");
  EXPECT_FALSE(fs::exists(languageFolder() / "base-index-v3.json"));
}

// The base release as the hub holds it: stages compiled and packaged by the platform's tools.
// Each is whole when every file loading reads is listed; one listed without its weights is not.
TEST_F(KokoroAneV3AssetsTest, StagesAsThePlatformsToolsWriteThemAreListedComplete) {
  for (const auto& model : release_.baseModels) release_.addToolWrittenBaseModel(model);
  const std::string compiled = "ANE/KokoroProsody_v2.mlmodelc/";
  const std::string packaged = "ANE/KokoroAlbert.mlpackage/";
  const struct {
    std::string removed;
    bool complete;
  } cases[] = {
      {"", true},
      {compiled + "analytics/coremldata.bin", true},
      {compiled + "weights/weight.bin", false},
      {compiled + "metadata.json", false},
      {packaged + "Data/com.apple.CoreML/weights/weight.bin", false},
      {packaged + "Data/com.apple.CoreML/model.mlmodel", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.removed);
    HubRelease release = release_;
    release.baseFiles.erase(c.removed);
    platform::net::testing::TestHub hub;
    ModelRegistry::setBaseURL(hub.baseURL());
    const auto pins = release.publish(hub);
    fs::remove_all(models() / "kokoro-82m-coreml");
    if (c.complete) {
      const fs::path folder = ensure(pins);
      for (const auto& [path, content] : release.baseFiles) {
        EXPECT_EQ(fileText(folder / "base" / path.substr(4)), content) << path;
      }
    } else {
      EXPECT_EQ(failureOf([&] { ensure(pins); }), "Pinned base packages are incomplete");
    }
  }
}

TEST_F(KokoroAneV3AssetsTest, AnIncompleteCachedIndexIsListedAfreshOnce) {
  const auto pins = release_.publish(hub_);
  ensure(pins);
  auto index = V3::decodeTreeFiles(fileText(languageFolder() / "base-index-v3.json"));
  index.pop_back();
  writeFile(languageFolder() / "base-index-v3.json", V3::encodeTreeFiles(index));
  hub_.clearRequests();
  ensure(pins);
  EXPECT_GT(treeRequests(), 0U);
  EXPECT_EQ(V3::decodeTreeFiles(fileText(languageFolder() / "base-index-v3.json")).size(),
            release_.baseFiles.size());
  hub_.clearRequests();
  ensure(pins);
  EXPECT_EQ(treeRequests(), 0U);
}

TEST_F(KokoroAneV3AssetsTest, ABaseFileThatDoesNotMatchItsListingFails) {
  const std::string path = "ANE/KokoroAlbert.mlpackage/model.onnx";
  const auto pins = release_.publish(hub_);
  platform::net::testing::TestHub::FileOptions options;
  options.listedId = testing::sha256Of("what the listing promised");
  hub_.addFile(kKokoroRepo, kBaseRevision, path, release_.baseFiles[path], options);
  EXPECT_EQ(failureOf([&] { ensure(pins); }), "Checksum mismatch: " + path);
  EXPECT_FALSE(fs::exists(languageFolder() / "base" / "KokoroAlbert.mlpackage/model.onnx"));
}

TEST(KokoroAneV3AssetPaths, RejectsUnsafePaths) {
  EXPECT_NO_THROW(V3::validateAssetPath("a.bin"));
  EXPECT_NO_THROW(V3::validateAssetPath("fast/KokoroAlbert_32.mlpackage/Manifest.json"));
  for (const char* path : {"", "/a.bin", "a\\b.bin", "a?.bin", "a#b", "a%20b", "./a.bin", "a/../b",
                           "a//b", "a/", ".."}) {
    EXPECT_EQ(failureOf([&] { V3::validateAssetPath(path); }),
              std::string("Unsafe asset path: ") + path);
  }
}

TEST(KokoroAneV3AssetPaths, NamesEachBasePackage) {
  V3::Manifest manifest;
  manifest.base.directory = "ANE";
  EXPECT_EQ(V3::basePackagePrefix("KokoroProsody", manifest), "ANE/KokoroProsody_v2.mlmodelc/");
  EXPECT_EQ(V3::basePackagePrefix("KokoroTail", manifest), "ANE/KokoroTail_v2.mlmodelc/");
  EXPECT_EQ(V3::basePackagePrefix("KokoroNoise_v2", manifest), "ANE/KokoroNoise_v2.mlpackage/");
  EXPECT_EQ(V3::basePackagePrefix("KokoroAlbert", manifest), "ANE/KokoroAlbert.mlpackage/");
  manifest.base.directory = "ANE-zh";
  EXPECT_EQ(V3::basePackagePrefix("KokoroNoise_v2", manifest), "ANE-zh/KokoroNoise_v2.mlmodelc/");
}

V3::Manifest manifestWith(std::vector<std::string> paths) {
  V3::Manifest manifest;
  manifest.schemaVersion = 1;
  for (auto& path : paths) manifest.files.push_back({std::move(path), 1, std::string(64, '0')});
  for (const auto& package : V3::requiredPackages()) {
    manifest.files.push_back({package + ".mlpackage/Manifest.json", 1, std::string(64, '0')});
  }
  return manifest;
}

TEST(KokoroAneV3Manifest, SelectsThePackageFilesTheNativeSourceVocabularyAndTopLevelBins) {
  const auto kept = V3::requiredFiles(
      manifestWith({"fast/native-source.json", "voices/af_heart.bin", "af_heart.bin",
                    "fast/config.json", "decoder/KokoroDecoderPre_120.mlpackage/Data/weights.bin",
                    "vocab.json", "notes.txt", "base/KokoroAlbert.mlpackage/Manifest.json"}));
  std::vector<std::string> paths;
  for (const auto& file : kept) paths.push_back(file.path);
  std::vector<std::string> expected{"fast/native-source.json", "af_heart.bin",
                                    "decoder/KokoroDecoderPre_120.mlpackage/Data/weights.bin",
                                    "vocab.json"};
  for (const auto& package : V3::requiredPackages())
    expected.push_back(package + ".mlpackage/Manifest.json");
  EXPECT_EQ(paths, expected);
}

TEST(KokoroAneV3Manifest, RefusesIncompleteUnsafeAndUnknownManifests) {
  auto duplicated = manifestWith({"fast/native-source.json", "vocab.json", "vocab.json"});
  EXPECT_EQ(failureOf([&] { V3::requiredFiles(duplicated); }), "Incomplete v3 manifest");
  auto withoutDecoder = manifestWith({"fast/native-source.json"});
  withoutDecoder.files.pop_back();
  EXPECT_EQ(failureOf([&] { V3::requiredFiles(withoutDecoder); }), "Incomplete v3 manifest");
  EXPECT_EQ(failureOf([&] { V3::requiredFiles(manifestWith({})); }), "Incomplete v3 manifest");
  for (const char* path : {"../x.bin", "/abs.bin", "a//b.bin"}) {
    EXPECT_EQ(failureOf([&] {
                V3::requiredFiles(manifestWith({"fast/native-source.json", path}));
              }),
              std::string("Unsafe asset path: ") + path);
  }
  auto future = manifestWith({"fast/native-source.json"});
  future.schemaVersion = 2;
  EXPECT_EQ(failureOf([&] { V3::requiredFiles(future); }), "Unsupported v3 manifest");
  EXPECT_THROW(V3::decodeManifest("{\"schema_version\":1}"), platform::json::JsonError);
  EXPECT_THROW(V3::decodeManifest("[1]"), platform::json::JsonError);
}

TEST(KokoroAneV3Manifest, SupportsEnglishJapaneseAndMandarinOnly) {
  for (const auto variant : {KokoroAneVariant::spanish, KokoroAneVariant::french}) {
    EXPECT_EQ(failureOf([&] { V3::checkSupported(variant); }),
              "ANE-v3 currently supports English, Japanese and Mandarin");
  }
  EXPECT_EQ(V3::remoteDirectory(KokoroAneVariant::english), "ANE-v3");
  EXPECT_EQ(V3::remoteDirectory(KokoroAneVariant::mandarin), "ANE-v3/zh");
  EXPECT_EQ(V3::remoteDirectory(KokoroAneVariant::japanese), "ANE-v3/ja");
  V3::Pins pins;
  pins.pinnedRevision = "../../etc";
  EXPECT_THROW(V3::languageDirectory(KokoroAneVariant::english, fs::path("/models"), pins),
               KokoroAneError);
}

// What the system's own tools say of a file's content.
std::string toolDigest(const std::string& command, const fs::path& file) {
  std::string output;
  FILE* pipe = ::popen((command + " '" + file.string() + "'").c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[128];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ::pclose(pipe);
  return output.substr(0, output.find_first_of(" \n"));
}

// The pinned files and the base index are verified by the downloader's one rule: the size, then
// the LFS digest or the git blob id, as the tools compute them.
TEST(KokoroAneV3TreeFile, VerifiesByTheLfsDigestElseTheGitBlobIdAsTheToolsComputeThem) {
  platform::testing::TemporaryFolder folder;
  for (const std::string& content :
       {std::string("x"), std::string("model bytes\n"), std::string(70000, '\x7f')}) {
    const fs::path file = folder.path() / "content";
    writeFile(file, content);
    const std::string sha256 = toolDigest("sha256sum", file);
    const std::string blob = toolDigest("git hash-object", file);
    ASSERT_EQ(sha256.size(), 64U);
    ASSERT_EQ(blob.size(), 40U);
    const auto size = static_cast<std::int64_t>(content.size());
    using Id = RemoteFile::ContentID;
    EXPECT_TRUE(DownloadUtils::localFileMatches(size, Id::gitBlobSHA1(blob), file));
    EXPECT_TRUE(DownloadUtils::localFileMatches(size, Id::lfsSHA256(sha256), file));
    EXPECT_FALSE(DownloadUtils::localFileMatches(size, Id::lfsSHA256(std::string(64, '0')), file));
    EXPECT_FALSE(DownloadUtils::localFileMatches(size + 1, Id::gitBlobSHA1(blob), file));
    std::string upper = sha256;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    EXPECT_TRUE(DownloadUtils::localFileMatches(size, Id::lfsSHA256(upper), file));
  }
}

TEST(KokoroAneV3TreeFile, KeepsOnlyTheIndexFieldsWhenWrittenBack) {
  const auto entries = V3::decodeTreeFiles(
      "[{\"type\":\"file\",\"path\":\"ANE/a\",\"size\":3,\"oid\":\"x\",\"lfs\":{\"oid\":\"y\","
      "\"size\":3,\"pointerSize\":134},\"extra\":1},{\"type\":\"directory\",\"path\":\"ANE/d\"}]");
  EXPECT_EQ(
      V3::encodeTreeFiles(entries),
      "[{\"type\":\"file\",\"path\":\"ANE/a\",\"size\":3,\"oid\":\"x\",\"lfs\":{\"oid\":\"y\"}},"
      "{\"type\":\"directory\",\"path\":\"ANE/d\"}]");
  EXPECT_EQ(V3::decodeTreeFiles(V3::encodeTreeFiles(entries)), entries);
  EXPECT_THROW(V3::decodeTreeFiles("{}"), platform::json::JsonError);
}

TEST(KokoroAneV3Voices, AcceptsOnlyTheVariantsVoices) {
  EXPECT_NO_THROW(V3::validateVoice("af_heart", KokoroAneVariant::english));
  EXPECT_NO_THROW(V3::validateVoice("jm_kumo", KokoroAneVariant::japanese));
  const std::tuple<const char*, KokoroAneVariant, const char*> rejected[] = {
      {"af_Heart", KokoroAneVariant::english, "Voice 'af_Heart' does not belong to english"},
      {"zf_001", KokoroAneVariant::japanese, "Voice 'zf_001' does not belong to japanese"},
      {"zf_../x", KokoroAneVariant::mandarin, "Voice 'zf_../x' does not belong to mandarin"},
      {"ef_dora", KokoroAneVariant::spanish, "Unsupported ANE-v3 language"},
  };
  for (const auto& [voice, variant, message] : rejected) {
    EXPECT_EQ(failureOf([&] { V3::validateVoice(voice, variant); }), message);
  }
}

std::string jsonVoice(int firstRow, int lastRow) {
  std::string text = "{";
  for (int row = firstRow; row <= lastRow; ++row) {
    text += (row == firstRow ? "\"" : ",\"") + std::to_string(row) + "\":[";
    for (int i = 0; i < 256; ++i) text += i == 0 ? "0.25" : ",0.25";
    text += "]";
  }
  return text + "}";
}

TEST(KokoroAneV3Voices, ConvertsEnglishJsonVoicesRowByRow) {
  const std::string data = V3::englishVoiceData(jsonVoice(0, 510));
  EXPECT_EQ(data.size(), V3::voiceByteCount);
  EXPECT_TRUE(V3::isValidVoiceData(data));
  EXPECT_EQ(failureOf([] { V3::englishVoiceData(jsonVoice(1, 509)); }),
            "Invalid English voice row 510");
  std::string broken = testing::voiceBytes();
  EXPECT_FALSE(V3::isValidVoiceData(broken.substr(4)));
  broken[4 * 1000 + 3] = '\x7f';
  broken[4 * 1000 + 2] = '\x80';
  EXPECT_FALSE(V3::isValidVoiceData(broken));
}

TEST_F(KokoroAneV3AssetsTest, FindsValidVoicesLocallyAndReplacesBrokenOnes) {
  const auto pins = release_.publish(hub_);
  const fs::path folder = languageFolder();
  writeFile(folder / "af_heart.bin", testing::voiceBytes(0.75F));
  writeFile(folder / "voices" / "af_heart.bin", "not looked at");
  EXPECT_EQ(V3::ensureVoice("af_heart", KokoroAneVariant::english, folder, pins),
            folder / "af_heart.bin");

  writeFile(folder / "voices" / "af_bella.bin", testing::voiceBytes().substr(4));
  hub_.addFile(kKokoroRepo, kBaseRevision, "voices/af_bella.json", jsonVoice(1, 510));
  EXPECT_EQ(V3::ensureVoice("af_bella", KokoroAneVariant::english, folder, pins),
            folder / "voices" / "af_bella.bin");
  EXPECT_TRUE(V3::isValidVoiceData(fileText(folder / "voices" / "af_bella.bin")));

  hub_.addFile(kKokoroRepo, kBaseRevision, "ANE-zh/voices/zf_002.bin", "short");
  EXPECT_EQ(failureOf([&] { V3::ensureVoice("zf_002", KokoroAneVariant::mandarin, folder, pins); }),
            "Invalid downloaded voice size");
}

TEST(KokoroAneV3Pins, ReadsAReleasesPinsFromJson) {
  const std::string complete =
      R"({"pinned_revision": "p", "base_revision": "b", "english_manifest_sha256": "e",
          "mandarin_manifest_sha256": "m", "japanese_manifest_sha256": "j",
          "english_vocab_sha256": "v", "note": 1})";
  EXPECT_EQ(V3::decodePins(complete).pinnedRevision, "p");
  EXPECT_EQ(V3::decodePins(complete).baseRevision, "b");
  EXPECT_EQ(V3::decodePins(complete).englishManifestSHA256, "e");
  EXPECT_EQ(V3::decodePins(complete).mandarinManifestSHA256, "m");
  EXPECT_EQ(V3::decodePins(complete).japaneseManifestSHA256, "j");
  EXPECT_EQ(V3::decodePins(complete).englishVocabSHA256, "v");

  const struct {
    std::string json;
    std::string failure;
  } bad[] = {
      {"[]", "v3 pins: not a JSON object"},
      {R"({"pinned_revision": "p"})", "v3 pins: \"base_revision\" is missing or not a string"},
      {std::string(complete).replace(complete.find("\"v\""), 3, "7"),
       "v3 pins: \"english_vocab_sha256\" is missing or not a string"},
  };
  for (const auto& c : bad) {
    EXPECT_EQ(failureOf([&] { V3::decodePins(c.json); }), c.failure) << c.json;
  }
  EXPECT_THROW(V3::decodePins("{"), platform::json::JsonError);
}

}  // namespace kokoro_ane_v3_assets_test
}  // namespace corvane
