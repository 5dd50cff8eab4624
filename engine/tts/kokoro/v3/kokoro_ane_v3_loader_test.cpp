#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <vector>

#include "engine/models/testing/download_fixture.h"
#include "engine/tts/kokoro/kokoro_ane_error.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_loader.h"
#include "engine/tts/kokoro/v3/kokoro_ane_v3_pipeline.h"
#include "engine/tts/kokoro/v3/testing/kokoro_v3_hub_release.h"
#include "platform/error/error.h"

namespace corvane {
namespace kokoro_ane_v3_loader_test {

namespace fs = std::filesystem;
using testing::HubRelease;
using testing::readFile;

const fs::path kPackage = fs::path(SAYL_KOKORO_V3_TEST_MODELS) / "v3";

// Every file below `folder`, by its path relative to it after `prefix`.
void collect(const fs::path& folder, const std::string& prefix,
             std::map<std::string, std::string>& files) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    files[prefix + fs::relative(entry.path(), folder).generic_string()] = readFile(entry.path());
  }
}

// The tiny v3 package published as a release: its fast and decoder folders in the manifest,
// its base stages as the hub's base release.
class KokoroAneV3LoaderTest : public testing::DownloadFixture {
 protected:
  KokoroAneV3LoaderTest() {
    release_.v3Files.clear();
    release_.baseFiles.clear();
    collect(kPackage / "fast", "fast/", release_.v3Files);
    collect(kPackage / "decoder", "decoder/", release_.v3Files);
    collect(kPackage / "base", "ANE/", release_.baseFiles);
  }

  std::map<std::string, std::size_t> requestCounts() const {
    std::map<std::string, std::size_t> counts;
    for (const auto& request : hub_.requests()) ++counts[request.target];
    return counts;
  }

  HubRelease release_;
};

std::vector<float> style() { return std::vector<float>(256, 0.1F); }

TEST_F(KokoroAneV3LoaderTest, FetchesVerifiesCompilesAndSpeaksAFolderFromTheHub) {
  const auto pins = release_.publish(hub_);
  KokoroAneV3Loader loader(KokoroAneVariant::english, models(), pins, &clock_);
  std::shared_ptr<KokoroAneV3Pipeline> pipeline;
  runAdvancing([&] { pipeline = loader.load(); });
  ASSERT_TRUE(pipeline);
  const fs::path folder = *loader.languageFolder();
  EXPECT_TRUE(fs::exists(folder / "manifest.json"));
  EXPECT_TRUE(fs::exists(folder / "base" / "KokoroAlbert.mlmodelc" / "compile-stamp.json"));
  EXPECT_TRUE(fs::exists(folder / "fast" / "KokoroAlbert_32.mlmodelc" / "model.onnx"));
  const std::vector<std::int32_t> tokens{0, 2, 7, 0};
  const auto output = pipeline->synthesize(tokens, style(), 1.0F);
  EXPECT_EQ(output.acousticFrames, 11);
  EXPECT_TRUE(output.usedFastVocoder);
  EXPECT_EQ(output.samples.size(), 600U * 11);
  EXPECT_EQ(loader.load(), pipeline);

  // Compiled bundles beside the packages do not disturb the next verification.
  hub_.clearRequests();
  KokoroAneV3Loader again(KokoroAneVariant::english, models(), pins, &clock_);
  runAdvancing([&] { again.load(); });
  EXPECT_EQ(fileRequests(), 0U);
}

TEST_F(KokoroAneV3LoaderTest, ConcurrentLoadsShareOneDownload) {
  const auto pins = release_.publish(hub_);
  KokoroAneV3Loader first(KokoroAneVariant::english, models(), pins, &clock_);
  KokoroAneV3Loader second(KokoroAneVariant::english, models(), pins, &clock_);
  runAdvancing([&] {
    std::vector<std::future<std::shared_ptr<KokoroAneV3Pipeline>>> loads;
    for (int i = 0; i < 3; ++i) {
      loads.push_back(std::async(std::launch::async, [&] { return first.load(); }));
    }
    loads.push_back(std::async(std::launch::async, [&] { return second.load(); }));
    std::vector<std::shared_ptr<KokoroAneV3Pipeline>> pipelines;
    for (auto& load : loads) pipelines.push_back(load.get());
    EXPECT_EQ(pipelines[0], pipelines[1]);
    EXPECT_EQ(pipelines[0], pipelines[2]);
    EXPECT_NE(pipelines[3], nullptr);
  });
  for (const auto& [target, count] : requestCounts()) {
    if (target.find("/resolve/") == std::string::npos) continue;
    // The manifest is fetched by each loader that finds none on disk yet; everything else once.
    if (target.ends_with("/manifest.json")) {
      EXPECT_LE(count, 2U) << target;
    } else {
      EXPECT_EQ(count, 1U) << target;
    }
  }
}

TEST_F(KokoroAneV3LoaderTest, AStoppedLoadKeepsNothingAndTheNextStartsAfresh) {
  const auto pins = release_.publish(hub_);
  KokoroAneV3Loader loader(KokoroAneVariant::english, models(), pins, &clock_);
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(loader.load(stop.get_token()), platform::CancellationError);
  EXPECT_EQ(loader.pipeline(), nullptr);
  runAdvancing([&] { loader.load(); });
  EXPECT_NE(loader.pipeline(), nullptr);
  loader.unload();
  EXPECT_EQ(loader.pipeline(), nullptr);
  EXPECT_FALSE(loader.languageFolder());
}

TEST_F(KokoroAneV3LoaderTest, RefusesLanguagesWithoutAv3Release) {
  KokoroAneV3Loader loader(KokoroAneVariant::french, models(), release_.pins(), &clock_);
  EXPECT_THROW(loader.load(), KokoroAneError);
  EXPECT_TRUE(hub_.requests().empty());
}

}  // namespace kokoro_ane_v3_loader_test
}  // namespace corvane
