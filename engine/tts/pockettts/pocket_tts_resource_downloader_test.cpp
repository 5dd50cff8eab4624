#include "engine/tts/pockettts/pocket_tts_resource_downloader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/models/download_error.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_cache.h"
#include "engine/models/model_names.h"
#include "engine/tts/pockettts/pocket_tts_constants_loader.h"
#include "engine/tts/pockettts/pocket_tts_error.h"
#include "engine/tts/pockettts/pocket_tts_voice_pack.h"
#include "engine/tts/pockettts/testing/pocket_tts_pack_fixture.h"
#include "platform/files/read_file.h"
#include "platform/net/digest.h"
#include "platform/net/testing/test_hub.h"

namespace corvane::pocket_tts_resource_downloader_test {
namespace {

namespace fs = std::filesystem;
namespace Downloader = PocketTtsResourceDownloader;
using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;

constexpr auto english = PocketTtsLanguage::english;
constexpr auto german24 = PocketTtsLanguage::german24L;
constexpr auto gpu = PocketTtsModelPlacement::gpu;
constexpr auto fp16 = PocketTtsPrecision::fp16;

std::string readText(const fs::path& file) {
  return platform::files::readWholeFile(file).value_or("<absent>");
}

void writeText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(PocketTtsSkipRuleTest, LeavesOutWhatThePlacementDoesNotNeed) {
  const auto required = ModelNames::PocketTTS::requiredModels(fp16, gpu);
  struct Case {
    const char* path;
    bool skipped;
  };
  const Case cases[] = {
      {"v2.1/english/.DS_Store", true},
      {"v2.1/english/verify.wav", true},
      {"v2.1/english/flowlm_step.mlpackage", true},
      {"v2.1/english/flowlm_step.mlpackage/Data/weights.bin", true},
      {"v2.1/english/flowlm_step_ane.mlmodelc", true},
      {"v2.1/english/flowlm_stepv2.mlmodelc/model.onnx", true},
      {"v2.1/english/mimi_encoderv3.mlmodelc/coremldata.bin", true},
      {"v2.1/english/constants/old.bin", true},
      {"v2.1/english/flowlm_step.mlmodelc/model.onnx", false},
      {"v2.1/english/constants_bin/bos_before_voice.bin", false},
      {"v2.1/english/README.md", false},
      {"v2.1//english//mimi_decoder.mlmodelc/coremldata.bin", false},
      {"v2.1/english/Constants/notes.txt", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Downloader::shouldSkipRemotePath(c.path, required), c.skipped) << c.path;
  }
}

class PocketTtsDownloadTest : public testing::PocketTtsPackFixture {};

TEST_F(PocketTtsDownloadTest, DownloadsOnlyThePlacementsEntriesBelowTheGivenFolder) {
  const fs::path root = Downloader::ensureModels(english, models(), fp16, gpu);

  EXPECT_EQ(root, models() / "Models" / "pocket-tts" / "v2.1" / "english");
  for (const auto& name : ModelNames::PocketTTS::requiredModels(fp16, gpu)) {
    EXPECT_TRUE(fs::exists(root / name)) << name;
  }
  EXPECT_TRUE(fs::exists(root / "constants_bin" / "alba.safetensors"));
  for (const char* absent :
       {"flowlm_stepv2.mlmodelc", "flowlm_step_ane.mlmodelc", "cond_prefill_ane.mlmodelc",
        "pocket_state.mlmodelc", "mimi_encoderv3.mlmodelc"}) {
    EXPECT_FALSE(fs::exists(root / absent)) << absent;
  }
  EXPECT_FALSE(fs::exists(repository() / "encoder_recover_pinv.bin"));  // 6 layers: not needed
  EXPECT_TRUE(downloaderLogged(
      "Downloading PocketTTS english (fp16) language pack from HuggingFace (v2.1/english)..."));

  hub_.clearRequests();
  EXPECT_EQ(Downloader::ensureModels(english, models(), fp16, gpu), root);
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(downloaderLogged("PocketTTS english (fp16) models found in cache"));
}

// An interrupted download leaves model folders that exist but cannot load; the next call resumes
// them instead of handing them to the loader.
TEST_F(PocketTtsDownloadTest, ResumesAPackThatAnInterruptedDownloadLeftIncomplete) {
  const fs::path root = Downloader::ensureModels(english, models(), fp16, gpu);
  const fs::path decoder = root / "mimi_decoder.mlmodelc" / "model.onnx";
  const std::string whole = readText(decoder);
  fs::remove(decoder);
  writeText(fs::path(decoder.native() + ".partial"), whole.substr(0, whole.size() / 2));
  // The validator the interrupted transfer kept: the hub's strong ETag of the file.
  platform::net::Digest digest(platform::net::DigestAlgorithm::sha256);
  digest.update(whole);
  writeText(fs::path(decoder.native() + ".partial.etag"),
            "\"" + platform::net::hexString(digest.finish()) + "\"");
  fs::remove(root / "cond_prefill.mlmodelc" / "coremldata.bin");
  hub_.clearRequests();

  Downloader::ensureModels(english, models(), fp16, gpu);

  EXPECT_EQ(readText(decoder), whole);
  EXPECT_TRUE(fs::exists(root / "cond_prefill.mlmodelc" / "coremldata.bin"));
  const auto ranged = hub_.requestsFor(target("v2.1/english/mimi_decoder.mlmodelc/model.onnx"));
  ASSERT_EQ(ranged.size(), 1u);
  EXPECT_EQ(ranged[0].headers.value("Range"), "bytes=" + std::to_string(whole.size() / 2) + "-");
  EXPECT_FALSE(fetched("v2.1/english/flowlm_step.mlmodelc/model.onnx"));  // present: kept
  EXPECT_TRUE(DownloadUtils::missingOrIncompleteModels(
                  root, ModelNames::PocketTTS::requiredModels(fp16, gpu))
                  .empty());
}

TEST_F(PocketTtsDownloadTest, RemovesTheOtherPrecisionsStepModelForEveryPlacement) {
  cache("v2.1/english");
  for (const auto placement :
       {gpu, PocketTtsModelPlacement::ane, PocketTtsModelPlacement::aneState}) {
    cache("v2.1/english/flowlm_step.mlmodelc");
    Downloader::ensureModels(english, models(), PocketTtsPrecision::int8, placement);
    EXPECT_FALSE(fs::exists(languageRoot(english) / "flowlm_step.mlmodelc"));
    EXPECT_TRUE(fs::exists(languageRoot(english) / "flowlm_stepv2.mlmodelc"));
  }
  EXPECT_TRUE(downloaderLogged("Removed unused PocketTTS variant on disk: flowlm_step.mlmodelc"));
}

class PocketTtsUnpublishedStateTest : public testing::PocketTtsPackFixture {
 public:
  PocketTtsUnpublishedStateTest() {
    leaveOut_ = [](const std::string& path) {
      return path.find("pocket_state") != std::string::npos;
    };
  }
};

TEST_F(PocketTtsUnpublishedStateTest, NamesTheExpectedPathWhenTheHubLacksTheStatefulModel) {
  try {
    Downloader::ensureModels(english, models(), fp16, PocketTtsModelPlacement::aneState);
    FAIL() << "no error";
  } catch (const PocketTTSError& error) {
    EXPECT_EQ(error.kind(), PocketTTSErrorKind::modelNotFound);
    const std::string expected = (languageRoot(english) / "pocket_state.mlmodelc").string();
    EXPECT_NE(std::string(error.what()).find("at " + expected + "."), std::string::npos)
        << error.what();
  }
  EXPECT_TRUE(fs::exists(languageRoot(english) / "mimi_decoder.mlmodelc"));
  EXPECT_TRUE(fs::exists(languageRoot(english) / "constants_bin" / "tokenizer.model"));
}

TEST_F(PocketTtsDownloadTest, TwentyFourLayerPacksFetchTheReprojectionMatrix) {
  const fs::path root = Downloader::ensureModels(german24, models(), fp16, gpu);
  EXPECT_EQ(readText(repository() / "encoder_recover_pinv.bin"),
            readText(madeRepository() / "encoder_recover_pinv.bin"));

  // A cache of an older release lacks the later files: a cache hit fetches them one by one.
  fs::remove(root / "constants_bin" / "speaker_proj_weight.bin");
  fs::remove(root / "constants_bin" / "bos_before_voice.bin");
  fs::remove(repository() / "encoder_recover_pinv.bin");
  hub_.clearRequests();
  Downloader::ensureModels(german24, models(), fp16, gpu);
  EXPECT_EQ(fetchedPaths(),
            (std::vector<std::string>{"v2.1/german_24l/constants_bin/bos_before_voice.bin",
                                      "v2.1/german_24l/constants_bin/speaker_proj_weight.bin",
                                      "encoder_recover_pinv.bin"}));
  EXPECT_TRUE(downloaderLogged("Wrote bos_before_voice.bin (4096 bytes)"));
  EXPECT_TRUE(downloaderLogged("Backfilled speaker_proj_weight.bin for german_24l (131072 bytes)"));
  EXPECT_TRUE(downloaderLogged("Wrote encoder_recover_pinv.bin (131072 bytes)"));
}

// A success status with an empty or HTML body, or a body of a size no reader accepts, is never
// stored: it would stand in for the file for good. The next call fetches it again.
TEST_F(PocketTtsDownloadTest, RefusesBackfillBodiesTheReadersWouldRefuse) {
  const std::string bos = "v2.1/english/constants_bin/bos_before_voice.bin";
  struct Case {
    const char* name;
    TestHttpResponse answer;
    std::string reason;  // in the downloader's message
  };
  const Case cases[] = {
      {"no content", TestHub::status(204), "(empty file)"},
      {"html page", TestHub::htmlPage(200), "text/html"},
      {"html without its type", TestHub::status(200, "\n <!DOCTYPE html><p>busy</p>"),
       "(response body begins with HTML markup)"},
      {"short", TestHub::status(200, std::string(4092, '\1')),
       "(size mismatch (expected 4096 bytes, got 4092))"},
      {"server error", TestHub::status(500, "oops"), "(HTTP error 500.)"},
  };
  cache("v2.1/english");
  const fs::path file = languageRoot(english) / "constants_bin" / "bos_before_voice.bin";
  for (const auto& c : cases) {
    fs::remove(file);
    // Every attempt of the downloader gets the same answer.
    for (int attempt = 0; attempt < 4; ++attempt) hub_.enqueue(target(bos), c.answer);
    const fs::path root = Downloader::ensureModels(english, models(), fp16, gpu);
    EXPECT_EQ(root, languageRoot(english)) << c.name;
    EXPECT_FALSE(fs::exists(file)) << c.name;
    bool logged = false;
    for (const auto& line : downloaderMessages()) {
      logged |= line.starts_with("Failed to backfill bos_before_voice.bin for english: ") &&
                line.find(c.reason) != std::string::npos &&
                line.ends_with(
                    ". Cloned-voice v1 prefill will fail until this file is available; "
                    "shipped snapshot voices are unaffected.");
    }
    EXPECT_TRUE(logged) << c.name;
  }
  Downloader::ensureModels(english, models(), fp16, gpu);
  EXPECT_EQ(readText(file), readText(madeRepository() / bos));
}

TEST_F(PocketTtsDownloadTest, MissingProjectionAssetsAreLoggedNotThrown) {
  cache("v2.1/german_24l");
  fs::remove(languageRoot(german24) / "constants_bin" / "speaker_proj_weight.bin");
  hub_.enqueue(target("v2.1/german_24l/constants_bin/speaker_proj_weight.bin"),
               TestHub::status(404));
  for (int attempt = 0; attempt < 4; ++attempt) {
    hub_.enqueue(target("encoder_recover_pinv.bin"), TestHub::status(200, std::string(16, 'x')));
  }

  EXPECT_NO_THROW(Downloader::ensureModels(german24, models(), fp16, gpu));

  const auto loggedWith = [&](const std::string& start, const std::string& reason,
                              const std::string& end) {
    for (const auto& line : downloaderMessages()) {
      if (line.starts_with(start) && line.find(reason) != std::string::npos &&
          line.ends_with(end)) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(loggedWith("No speaker_proj_weight.bin for german_24l (", "(HTTP error 404.)",
                         "); voice cloning there is unaffected or unsupported."));
  EXPECT_TRUE(loggedWith("Failed to fetch encoder_recover_pinv.bin: ",
                         "(size mismatch (expected 131072 bytes, got 16))",
                         ". Non-English live voice cloning will not re-project correctly until it "
                         "is available; other paths are unaffected."));
  EXPECT_FALSE(fs::exists(repository() / "encoder_recover_pinv.bin"));
}

TEST_F(PocketTtsDownloadTest, PackEncoderIsFetchedWhenAbsentOrIncomplete) {
  const std::string relative = "v2.1/german_24l/mimi_encoderv3.mlmodelc";
  const auto first = Downloader::ensurePackMimiEncoder(german24, models());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, repository() / relative);
  EXPECT_TRUE(fs::exists(*first / "model.onnx"));

  fs::remove(*first / "coremldata.bin");
  hub_.clearRequests();
  EXPECT_EQ(Downloader::ensurePackMimiEncoder(german24, models()), first);
  EXPECT_EQ(fetchedPaths(), std::vector<std::string>{relative + "/coremldata.bin"});

  hub_.clearRequests();
  EXPECT_EQ(Downloader::ensurePackMimiEncoder(german24, models()), first);
  EXPECT_TRUE(hub_.requests().empty());
}

class PocketTtsMissingPackEncoderTest : public testing::PocketTtsPackFixture {
 public:
  PocketTtsMissingPackEncoderTest() {
    leaveOut_ = [](const std::string& path) {
      return path.starts_with("v2.1/german_24l/mimi_encoderv3.mlmodelc/coremldata.bin");
    };
  }
};

TEST_F(PocketTtsMissingPackEncoderTest, ClearsAndRetriesOnceThenFallsBack) {
  EXPECT_EQ(Downloader::ensurePackMimiEncoder(german24, models()), std::nullopt);
  const auto lines = downloaderMessages();
  EXPECT_EQ(std::count(lines.begin(), lines.end(),
                       "Per-language Mimi encoder bundle for german_24l is corrupt after resume; "
                       "clearing and re-downloading once..."),
            1);
  EXPECT_TRUE(downloaderLogged(
      "Per-language Mimi encoder unavailable or incomplete for german_24l; falling back to the "
      "shared encoder + reprojection (#793)."));
  EXPECT_EQ(hub_.requestsFor(target("v2.1/german_24l/mimi_encoderv3.mlmodelc/model.onnx")).size(),
            2u);  // cleared in between
}

TEST_F(PocketTtsDownloadTest, OfflineModeFallsBackForThePackEncoderAndFailsForTheShared) {
  DownloadUtils::setOfflineMode(true);
  EXPECT_EQ(Downloader::ensurePackMimiEncoder(german24, models()), std::nullopt);
  bool warned = false;
  for (const auto& line : downloaderMessages()) {
    warned =
        warned || line.starts_with("Failed to fetch per-language Mimi encoder for german_24l: ");
  }
  EXPECT_TRUE(warned);
  EXPECT_THROW(Downloader::ensureMimiEncoder(models()), DownloadError);
}

TEST_F(PocketTtsDownloadTest, CancellationOfThePackEncoderIsRethrown) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_ANY_THROW(Downloader::ensurePackMimiEncoder(german24, models(), stop.get_token()));
}

// An empty folder left by an interrupted download is no encoder: it is completed, not loaded.
TEST_F(PocketTtsDownloadTest, SharedEncoderFolderWithoutItsFilesIsDownloaded) {
  const fs::path encoder = repository() / "mimi_encoderv2.mlmodelc";
  fs::create_directories(encoder);

  EXPECT_EQ(Downloader::ensureMimiEncoder(models()), encoder);
  EXPECT_TRUE(fs::exists(encoder / "coremldata.bin"));
  EXPECT_TRUE(fs::exists(encoder / "model.onnx"));
  EXPECT_TRUE(downloaderLogged("Downloading Mimi encoder for voice cloning..."));

  hub_.clearRequests();
  EXPECT_EQ(Downloader::ensureMimiEncoder(models()), encoder);
  EXPECT_TRUE(hub_.requests().empty());
  EXPECT_TRUE(downloaderLogged("Mimi encoder found in cache"));
}

class PocketTtsIncompleteSharedEncoderTest : public testing::PocketTtsPackFixture {
 public:
  PocketTtsIncompleteSharedEncoderTest() {
    leaveOut_ = [](const std::string& path) {
      return path == "mimi_encoderv2.mlmodelc/coremldata.bin";
    };
  }
};

TEST_F(PocketTtsIncompleteSharedEncoderTest, FailsWhenTheDownloadBringsNoWholeEncoder) {
  try {
    Downloader::ensureMimiEncoder(models());
    FAIL() << "no error";
  } catch (const PocketTTSError& error) {
    EXPECT_STREQ(error.what(), "Download failed: Failed to download Mimi encoder model");
  }
}

TEST_F(PocketTtsDownloadTest, FetchesAVoiceUnderItsSanitizedName) {
  cache("v2.1/english");
  const fs::path voice = languageRoot(english) / "constants_bin" / "alba.safetensors";
  fs::remove(voice);

  const auto data = Downloader::ensureVoice("../alba", english, languageRoot(english));

  EXPECT_EQ(readText(voice),
            readText(madeRepository() / "v2.1/english/constants_bin/alba.safetensors"));
  ASSERT_TRUE(data.cacheSnapshot);
  EXPECT_EQ(data.cacheSnapshot->layers.size(), 6u);
  EXPECT_EQ(fetchedPaths(),
            std::vector<std::string>{"v2.1/english/constants_bin/alba.safetensors"});
  EXPECT_TRUE(downloaderLogged(
      "Downloading voice 'alba' for english from HuggingFace (alba.safetensors)..."));
  const auto size = fs::file_size(voice);
  EXPECT_TRUE(downloaderLogged("Downloaded voice 'alba' (" + std::to_string(size / 1024) + " KB)"));

  hub_.clearRequests();
  EXPECT_EQ(Downloader::ensureVoice("alba", english, languageRoot(english)), data);
  EXPECT_TRUE(hub_.requests().empty());
}

TEST_F(PocketTtsDownloadTest, RefusesVoiceNamesWithNothingUsable) {
  for (const std::string name : {"", "   ", "../.."}) {
    try {
      Downloader::ensureVoice(name, english, languageRoot(english));
      ADD_FAILURE() << "no error for '" << name << "'";
    } catch (const PocketTTSError& error) {
      EXPECT_EQ(std::string(error.what()), "Processing failed: Invalid voice name: " + name);
    }
  }
  EXPECT_TRUE(hub_.requests().empty());
}

// A voice that is present is never fetched again, so an answer that is no voice must not be
// written in its place.
TEST_F(PocketTtsDownloadTest, RefusesVoiceBodiesThatAreNoVoice) {
  cache("v2.1/english");
  const std::string remote = "v2.1/english/constants_bin/nova.safetensors";
  const fs::path file = languageRoot(english) / "constants_bin" / "nova.safetensors";
  // The hub has the voice; what it answers for it is no voice.
  const std::string voice =
      readText(madeRepository() / "v2.1/english/constants_bin/alba.safetensors");
  hub_.addFile(testing::kPocketTtsRepo, "main", remote, voice);
  std::string truncated = voice;
  truncated.resize(truncated.size() - 100);
  struct Case {
    const char* name;
    TestHttpResponse answer;
  };
  const Case cases[] = {{"no content", TestHub::status(204)},
                        {"html", TestHub::htmlPage(200)},
                        {"cut short", TestHub::status(200, truncated)}};
  for (const auto& c : cases) {
    // Every attempt of the downloader gets the same answer.
    for (int attempt = 0; attempt < 4; ++attempt) hub_.enqueue(target(remote), c.answer);
    try {
      Downloader::ensureVoice("nova", english, languageRoot(english));
      ADD_FAILURE() << c.name << ": no error";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::invalidArtifact) << c.name;
      EXPECT_EQ(error.path(), remote) << c.name;
    }
    EXPECT_FALSE(fs::exists(file)) << c.name;
  }
  hub_.enqueue(target(remote), TestHub::status(404));
  try {
    Downloader::ensureVoice("nova", english, languageRoot(english));
    ADD_FAILURE() << "no error for 404";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::downloadFailed);
    EXPECT_EQ(error.path(), remote);
  }
}

}  // namespace
}  // namespace corvane::pocket_tts_resource_downloader_test
