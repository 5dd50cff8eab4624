#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/diarization/nemotron3/nemotron3_error.h"
#include "engine/diarization/nemotron3/nemotron3_models.h"
#include "engine/diarization/nemotron3/nemotron3_state_updater.h"
#include "engine/diarization/nemotron3/testing/small_nemotron3.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_test_support.h"

namespace corvane::nemotron3_model_loading_test {
namespace {

namespace fs = std::filesystem;
using platform::ml::MLComputeUnits;
using testing::smallNemotron3Config;

const fs::path kMade = SAYL_NEMOTRON3_TEST_MODELS;
constexpr const char* kHubRepo = "CorvaneLabs/nemotron-3-diarization-coreml";
constexpr const char* kMarker = ".corvane-nemotron3-weights";

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeBytes(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class Nemotron3LoadingTest : public corvane::testing::DownloadFixture {
 protected:
  void SetUp() override {
    DownloadFixture::SetUp();
    for (const char* file : {"coremldata.bin", "model.onnx"}) {
      hub_.addFile(kHubRepo, "main", std::string("monolithic/v2/small.mlmodelc/") + file,
                   fileBytes(kMade / "flat" / "small.mlmodelc" / file));
    }
    hub_.addFile(kHubRepo, "main", "learnable_sil_emb.bin",
                 fileBytes(kMade / "flat" / "learnable_sil_emb.bin"));
    hub_.addFile(kHubRepo, "main", "split/other.mlmodelc/coremldata.bin", "{}");
  }

  fs::path repoFolder() const { return models() / "nemotron-3-diarization"; }
  Nemotron3Models load() {
    return Nemotron3Models::loadFromHuggingFace(smallNemotron3Config(), models(),
                                                MLComputeUnits::cpuOnly);
  }
  std::size_t requestsFor(const std::string& path) const {
    return hub_.requestsFor(platform::net::testing::TestHub::resolveTarget(kHubRepo, "main", path))
        .size();
  }
};

TEST_F(Nemotron3LoadingTest, FetchesTheVariantAndItsWeightsMarksTheReleaseAndRuns) {
  auto models = load();
  EXPECT_EQ(fileBytes(repoFolder() / kMarker), "ga-2026-09-23\n");
  EXPECT_EQ(models.silenceEmbedding(), std::vector<float>(16, -0.25f));
  EXPECT_FALSE(models.preEncodeProjection());
  EXPECT_FALSE(fs::exists(repoFolder() / "split"));

  const auto config = smallNemotron3Config();
  const std::vector<float> chunk(static_cast<std::size_t>(config.chunkMelFrames() * 16), 0.5f);
  Nemotron3Models::Output output;
  models.run(chunk, 8, Nemotron3StreamingState(config), config, output);
  ASSERT_EQ(output.predictions.size(), 28u);
  EXPECT_GT(output.predictions[20], 0.0f);
  EXPECT_EQ(output.highResPredictions[40], output.predictions[20]);

  hub_.clearRequests();
  load();
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(Nemotron3LoadingTest, ACopyWithoutTheReleaseMarkerIsReplacedWhole) {
  writeBytes(repoFolder() / "stale.bin", "old");
  const platform::log::ScopedCaptureSink sink;
  load();
  EXPECT_FALSE(fs::exists(repoFolder() / "stale.bin"));
  const auto messages = corvane::testing::messagesOf(sink, "Nemotron3Models");
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      "Cached Nemotron 3 models are from an earlier release; replacing with "
                      "ga-2026-09-23."),
            messages.end());
}

TEST_F(Nemotron3LoadingTest, TheCurrentMarkerKeepsTheCopyAndOnlyMissingWeightsAreFetched) {
  load();
  writeBytes(repoFolder() / kMarker, "  ga-2026-09-23 \r\n\n");
  writeBytes(repoFolder() / "kept.bin", "mine");
  fs::remove(repoFolder() / "learnable_sil_emb.bin");
  hub_.clearRequests();
  load();
  EXPECT_TRUE(fs::exists(repoFolder() / "kept.bin"));
  EXPECT_EQ(requestsFor("learnable_sil_emb.bin"), 1u);
  EXPECT_EQ(requestsFor("monolithic/v2/small.mlmodelc/model.onnx"), 0u);
}

TEST_F(Nemotron3LoadingTest, OfflineACopyOfAnotherReleaseIsKeptAndLoaded) {
  load();
  writeBytes(repoFolder() / kMarker, "ga-2025-01-01\n");
  DownloadUtils::setOfflineMode(true);
  hub_.clearRequests();
  EXPECT_NO_THROW(load());
  EXPECT_TRUE(fs::exists(repoFolder() / "monolithic" / "v2" / "small.mlmodelc" / "model.onnx"));
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(Nemotron3LoadingTest, AStoppedDownloadIsCancelled) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_THROW(Nemotron3Models::loadFromHuggingFace(smallNemotron3Config(), models(),
                                                    MLComputeUnits::cpuOnly, {}, stop.get_token()),
               platform::CancellationError);
}

TEST(Nemotron3LocalLoadingTest, APackageAloneIsCompiledAndLoaded) {
  const platform::testing::TemporaryFolder folder;
  fs::copy(kMade / "package", folder.path(), fs::copy_options::recursive);
  const auto models =
      Nemotron3Models::load(smallNemotron3Config(), folder.path(), MLComputeUnits::cpuOnly);
  EXPECT_TRUE(models.model());
  EXPECT_FALSE(fs::exists(folder.path() / "small.mlmodelc"));
}

TEST(Nemotron3LocalLoadingTest, WeightsThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    bool split;
    std::function<void(const fs::path&)> arrange;
    std::string message;
  };
  const platform::testing::TemporaryFolder folder;
  const std::string where = folder.path().string();
  const Case cases[] = {
      {"a silence frame too long", false,
       [](const fs::path& dir) { writeBytes(dir / "learnable_sil_emb.bin", std::string(68, 'x')); },
       "learnable_sil_emb.bin has 17 floats, expected 16"},
      {"no silence frame", false,
       [](const fs::path& dir) { fs::remove(dir / "learnable_sil_emb.bin"); },
       "Missing learnable_sil_emb.bin in " + where},
      {"a projection one column short", true,
       [](const fs::path& dir) {
         fs::copy(dir / "small.mlmodelc", dir / "small_split.mlmodelc",
                  fs::copy_options::recursive);
         writeBytes(dir / "pre_encode_proj_t.bin", std::string(32 * 15 * 4, '\0'));
       },
       "Split-graph mode requires pre_encode_proj_t.bin ([1024,512] fp32) in " + where},
      {"no model", false, [](const fs::path& dir) { fs::remove_all(dir / "small.mlmodelc"); },
       "Neither small.mlmodelc nor its .mlpackage found at " + where},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    fs::copy(kMade / "flat", folder.path(), fs::copy_options::recursive);
    c.arrange(folder.path());
    try {
      Nemotron3Models::load(smallNemotron3Config(c.split), folder.path(), MLComputeUnits::cpuOnly);
      ADD_FAILURE() << "loaded";
    } catch (const Nemotron3Error& error) {
      EXPECT_EQ(error.kind(), Nemotron3ErrorKind::modelLoadFailed);
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

}  // namespace
}  // namespace corvane::nemotron3_model_loading_test
