// The production downloads against a loopback model hub.
#include "app/transcription/hub_model_transfers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/common/testing/finished_task.h"
#include "app/transcription/model_manager_error.h"
#include "app/transcription/model_manager_test_fixture.h"
#include "app/transcription/parakeet_model_files.h"
#include "app/transcription/whisper_model_files.h"
#include "engine/asr/parakeet/testing/parakeet_model_copies.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/testing/instant_retries.h"
#include "engine/models/testing/test_files.h"
#include "platform/log/capture_sink.h"
#include "platform/log/log_settings.h"
#include "platform/net/testing/test_hub.h"
#include "platform/store/user_defaults.h"
#include "platform/testing/wait_until.h"
#include "whisper/shell/tokenizer_loading.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;
using platform::async::DetachedTask;
using platform::async::testing::advanceAndSettle;
using platform::async::testing::settle;
using platform::clock::seconds;
using platform::store::DefaultsDictionary;
using testing::descriptionOf;
using testing::ModelManagerFixture;

constexpr const char* whisperRepo = "ferrowindinc/larkspur-coreml";
constexpr const char* cohereRepo = "CorvaneLabs/cohere-transcribe-03-2026-coreml";
constexpr const char* multilingualRepo =
    "CorvaneLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML";

class HubModelTransfersTest : public ModelManagerFixture {
 protected:
  HubModelTransfersTest() {
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    corvane::ModelRegistry::setRevisionOverrides({});
    corvane::DownloadUtils::setOfflineMode(false);
    realTransfers = &hubTransfers;
    hubBaseURL = hub.baseURL() + "/";
    tokenizerLoader = [](ModelVariant variant, const fs::path& folder) {
      larkspur::loadTokenizer(variant, folder);
    };
  }

  void addTokenizer(const std::string& size) {
    const fs::path reference = SAYL_TEST_TOKENIZER_FOLDER;
    for (const char* name : {"tokenizer.json", "tokenizer_config.json"}) {
      std::ifstream in(reference / name, std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), {});
      hub.addFile("openai/whisper-" + size, "main", name, content);
    }
  }

  // Runs a download to its end, moving the virtual clock through the pauses between attempts.
  std::exception_ptr download(const std::string& name) {
    ModelManager& m = *manager;
    auto task = DetachedTask<void>::start([&m, name] { return m.startModelDownload(name); });
    EXPECT_TRUE(platform::testing::waitUntil(
        [&] {
          platform::testing::letEventsRunFor(std::chrono::milliseconds(5));
          if (!m.downloadError()) advanceAndSettle(clock, seconds(1));
          return task.isFinished();
        },
        "the download to end"))
        << name;
    return testing::errorOf(task);
  }

  std::size_t fileRequests(const std::string& part) const {
    std::size_t count = 0;
    for (const auto& request : hub.requests()) {
      if (request.target.find("/resolve/") != std::string::npos &&
          request.target.find(part) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  DefaultsDictionary pathTable() {
    const auto stored = defaults.object(ModelManager::larkspurPathsKey);
    if (!stored) return {};
    return std::get<DefaultsDictionary>(stored->storage);
  }

  // Every progress value the manager showed, in order.
  void watchProgress(ModelManager& m) {
    QObject::connect(&m, &ModelManager::downloadProgressChanged,
                     [this, &m] { shown.push_back(m.downloadProgress()); });
  }

  platform::net::testing::TestHub hub;
  HubModelTransfers hubTransfers;
  std::vector<double> shown;
};

TEST_F(HubModelTransfersTest, AWhisperModelArrivesWithItsTokenizerAndIsRecorded) {
  hub.addFile(whisperRepo, "main", "openai_whisper-base/AudioEncoder.mlmodelc/coremldata.bin",
              "{}");
  hub.addFile(whisperRepo, "main", "openai_whisper-base/AudioEncoder.mlmodelc/model.onnx",
              std::string(5000, 'w'));
  hub.addFile(whisperRepo, "main", "openai_whisper-base/config.json", "{}");
  hub.addFile(whisperRepo, "main", "openai_whisper-tiny/AudioEncoder.mlmodelc/model.onnx", "t");
  addTokenizer("base");
  ModelManager& m = start();
  watchProgress(m);

  const auto error = download("openai_whisper-base");

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  const fs::path folder =
      whisperModels() / "models" / "ferrowindinc" / "larkspur-coreml" / "openai_whisper-base";
  EXPECT_TRUE(fs::exists(folder / "AudioEncoder.mlmodelc" / "model.onnx"));
  EXPECT_TRUE(hasTokenizerFiles(folder / "models/openai/whisper-base"));
  EXPECT_EQ(fileRequests("openai_whisper-tiny"), 0u);
  EXPECT_EQ(pathTable(),
            (DefaultsDictionary{{"openai_whisper-base",
                                 "models/ferrowindinc/larkspur-coreml/openai_whisper-base"}}));
  EXPECT_TRUE(m.isModelDownloaded("openai_whisper-base"));
  settle();
  // A tenth at once, nine tenths with the last file, and full once the tokenizer is in.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_DOUBLE_EQ(shown.front(), 0.1);
  EXPECT_DOUBLE_EQ(shown[shown.size() - 2], 0.9);
  EXPECT_DOUBLE_EQ(shown.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

TEST_F(HubModelTransfersTest, ANameThatIsNoWhisperSizeFailsEveryAttemptAndRecordsNothing) {
  writeCatalogue({testing::catalogueEntry("distil-whisper_fr", larkspur)});
  hub.addFile(whisperRepo, "main", "distil-whisper_fr/M.mlmodelc/coremldata.bin", "{}");
  ModelManager& m = start();

  const auto error = download("distil-whisper_fr");

  ASSERT_NE(error, nullptr);
  EXPECT_EQ(descriptionOf(error), "Download failed: Unknown Whisper variant distil-whisper_fr");
  // The folder was fetched once; later attempts found it in place.
  EXPECT_TRUE(fs::exists(whisperModels() / "models" / whisperRepo / "distil-whisper_fr" /
                         "M.mlmodelc" / "coremldata.bin"));
  EXPECT_EQ(fileRequests("distil-whisper_fr"), 1u);
  EXPECT_TRUE(pathTable().empty());
  EXPECT_EQ(m.downloadError(), descriptionOf(error));
}

TEST_F(HubModelTransfersTest, AWhisperTokenizerThatNeverArrivesFailsTheDownload) {
  hub.addFile(whisperRepo, "main", "openai_whisper-base/AudioEncoder.mlmodelc/coremldata.bin",
              "{}");
  start();

  const auto error = download("openai_whisper-base");

  ASSERT_NE(error, nullptr);
  EXPECT_EQ(
      descriptionOf(error).rfind("Download failed: The tokenizer could not be downloaded (", 0), 0u)
      << descriptionOf(error);
  EXPECT_TRUE(pathTable().empty());
}

struct FolderCase {
  const char* name;
  std::vector<std::string> listed;
  std::string variant;
  std::string error;        // empty: the download succeeds
  std::string folder = {};  // the model's folder in the repository, on success

  friend void PrintTo(const FolderCase& test, std::ostream* out) { *out << test.name; }
};

class WhisperFolderMatchTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(WhisperFolderMatchTest, OnlyOneSafeFolderMayMatch) {
  platform::net::testing::TestHub hub;
  corvane::ModelRegistry::setBaseURL(hub.baseURL());
  for (const auto& path : GetParam().listed) hub.addFile(whisperRepo, "main", path, "x");
  QTemporaryDir dir;
  const fs::path base = dir.path().toStdString();

  std::string error;
  fs::path folder;
  try {
    folder = fetchWhisperModelFolder(GetParam().variant, base, {});
  } catch (const std::exception& e) {
    error = e.what();
  }

  EXPECT_EQ(error, GetParam().error);
  if (error.empty()) {
    EXPECT_EQ(folder, base / "models" / whisperRepo / GetParam().folder);
  } else if (GetParam().error.find("Unknown") != std::string::npos) {
    EXPECT_TRUE(hub.requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Listings, WhisperFolderMatchTest,
    ::testing::Values(
        FolderCase{"OneFolder",
                   {"openai_whisper-base/a.bin", "openai_whisper-base.en/a.bin"},
                   "openai_whisper-base",
                   "",
                   "openai_whisper-base"},
        // A model's folder is the listed name's top folder.
        FolderCase{"NestedFolder",
                   {"group/openai_whisper-small/a.bin"},
                   "openai_whisper-small",
                   "",
                   "group"},
        // Two top folders, and none under the narrower pattern.
        FolderCase{"SeveralFolders",
                   {"openai_whisper-base/a.bin", "distil/openai_whisper-base/a.bin"},
                   "openai_whisper-base",
                   "No models found matching \"*openai*openai_whisper-base/*\" in "
                   "ferrowindinc/larkspur-coreml (model)"},
        FolderCase{"SeveralFoldersNarrowed",
                   {"openai_whisper-tiny/a.bin", "distil_whisper-tiny/a.bin"},
                   "whisper-tiny",
                   "",
                   "openai_whisper-tiny"},
        FolderCase{"NoFolder",
                   {"openai_whisper-tiny/a.bin"},
                   "openai_whisper-base",
                   "No models found matching \"*openai*openai_whisper-base/*\" in "
                   "ferrowindinc/larkspur-coreml (model)"},
        FolderCase{"ClimbingName", {}, "..", "Download failed: Unknown Whisper variant .."},
        FolderCase{
            "PatternName", {}, "openai_*", "Download failed: Unknown Whisper variant openai_*"},
        FolderCase{"NestedName", {}, "a/b", "Download failed: Unknown Whisper variant a/b"}),
    [](const auto& info) { return info.param.name; });

TEST_F(HubModelTransfersTest, CohereSkipsPackagesAndTheOldDecoderAndFetchesTheVocabulary) {
  for (const char* path : {"q8/cohere_encoder.mlmodelc/coremldata.bin",
                           "q8/cohere_decoder_cache_external_v2.mlmodelc/coremldata.bin",
                           "q8/cohere_decoder_cache_external.mlmodelc/coremldata.bin",
                           "q8/cohere_encoder.mlpackage/Manifest.json"}) {
    hub.addFile(cohereRepo, "main", path, "{}");
  }
  hub.addFile(cohereRepo, "main", "vocab.json", R"({"0":"<unk>"})");
  ModelManager& m = start();
  // The backup exclusion says at debug level that the desktop has none.
  const platform::log::LogSettings saved = platform::log::logSettings();
  platform::log::LogSettings debug = saved;
  debug.minimumLevel = platform::log::Level::debug;
  platform::log::setLogSettings(debug);
  platform::log::ScopedCaptureSink logs;

  const auto error = download("cohere-transcribe");
  platform::log::setLogSettings(saved);

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  const fs::path q8 = corvaneModels() / "cohere-transcribe" / "q8";
  EXPECT_TRUE(fs::exists(q8 / "cohere_encoder.mlmodelc" / "coremldata.bin"));
  EXPECT_TRUE(fs::exists(q8 / "vocab.json"));
  EXPECT_FALSE(fs::exists(q8 / "cohere_decoder_cache_external.mlmodelc"));
  EXPECT_FALSE(fs::exists(q8 / "cohere_encoder.mlpackage"));
  EXPECT_TRUE(m.isModelDownloaded("cohere-transcribe"));
  EXPECT_TRUE(logs.logged("No backup exclusion on this desktop; " +
                          (corvaneModels() / "cohere-transcribe").string() + " left as it is"));
  settle();
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 1.0);
}

struct RepositoryCase {
  const char* model;
  const char* repo;
  std::string prefix;  // the files' folder in the repository
  std::vector<std::string> wanted;
  std::string unwanted;
  std::string local;  // below the speech engine's models folder

  friend void PrintTo(const RepositoryCase& test, std::ostream* out) { *out << test.model; }
};

class RepositoryDownloadTest : public HubModelTransfersTest,
                               public ::testing::WithParamInterface<RepositoryCase> {};

TEST_P(RepositoryDownloadTest, FetchesTheRequiredFilesIntoTheEngineFolder) {
  const auto& param = GetParam();
  writeCatalogue({testing::catalogueEntry(param.model, corvane)});
  for (const auto& file : param.wanted) hub.addFile(param.repo, "main", param.prefix + file, "{}");
  hub.addFile(param.repo, "main", param.prefix + param.unwanted, "{}");
  ModelManager& m = start();

  const auto error = download(param.model);

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  for (const auto& file : param.wanted) {
    EXPECT_TRUE(fs::exists(corvaneModels() / param.local / file)) << file;
  }
  EXPECT_FALSE(fs::exists(corvaneModels() / param.local / param.unwanted));
  EXPECT_TRUE(m.isModelDownloaded(param.model));
  settle();
  EXPECT_DOUBLE_EQ(m.downloadProgress(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RepositoryDownloadTest,
    ::testing::Values(
        RepositoryCase{"nemotron-streaming",
                       "CorvaneLabs/nemotron-speech-streaming-en-0.6b-coreml",
                       "nemotron_coreml_1120ms/",
                       {"metadata.json", "tokenizer.json", "preprocessor.mlmodelc/coremldata.bin",
                        "decoder.mlmodelc/coremldata.bin", "joint.mlmodelc/coremldata.bin",
                        "decoder_joint.mlmodelc/coremldata.bin",
                        "encoder/encoder_int8.mlmodelc/coremldata.bin"},
                       "encoder/encoder_fp16.mlmodelc/coremldata.bin",
                       "nemotron-streaming/1120ms"},
        RepositoryCase{
            "parakeet-unified-en-0.6b",
            "CorvaneLabs/parakeet-unified-en-0.6b-coreml",
            "",
            {"metadata.json", "vocab.json", "parakeet_unified_decoder.mlmodelc/coremldata.bin",
             "parakeet_unified_joint_decision_single_step.mlmodelc/coremldata.bin",
             "parakeet_unified_encoder_streaming_70_7_7_int8.mlmodelc/coremldata.bin"},
            "parakeet_unified_encoder_streaming_70_13_13_int8.mlmodelc/coremldata.bin",
            "parakeet-unified-en-0.6b"}),
    [](const auto& info) {
      std::string name = info.param.model;
      std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
      return name;
    });

// The live multilingual set goes the shared downloader's road: a download the hub broke off
// leaves its finished files and its partial one, and the next download from a sound hub keeps
// the first and continues the second from its last byte.
TEST_F(HubModelTransfersTest, AMultilingualDownloadCutShortResumesWhereItStopped) {
  writeCatalogue({testing::catalogueEntry("nemotron-multilingual-0.6b", corvane)});
  const std::string variant = "multilingual/2240ms/";
  const std::string weights = "encoder.mlmodelc/model.onnx";
  std::map<std::string, std::string> files{
      {"decoder.mlmodelc/coremldata.bin", "{\"decoder\":1}"},
      {"encoder.mlmodelc/coremldata.bin", "{\"encoder\":1}"},
      {weights, std::string(8192, 'w')},
      {"joint.mlmodelc/coremldata.bin", "{\"joint\":1}"},
      {"metadata.json", "{\"chunk\":2240}"},
      {"preprocessor.mlmodelc/coremldata.bin", "{\"preprocessor\":1}"},
      {"tokenizer.json", "{\"0\":\"<blank>\"}"},
  };
  for (std::size_t at = 0; at < 8192; at += 97)
    files[weights][at] = static_cast<char>('a' + at % 26);
  const auto publish = [&](platform::net::testing::TestHub& to) {
    for (const auto& [path, content] : files)
      to.addFile(multilingualRepo, "main", variant + path, content);
  };
  const auto target = [&](const std::string& path) {
    return platform::net::testing::TestHub::resolveTarget(multilingualRepo, "main", variant + path);
  };
  const fs::path folder = corvaneModels() / "nemotron-multilingual" / "multilingual" / "2240ms";
  corvane::testing::ScopedInstantRetries instantRetries;

  // Four transfers under way, as many as run at once: the weights stop after 2,048 bytes, three
  // others before their first; the last file is not asked for yet. Then the hub goes away.
  auto dying = std::make_unique<platform::net::testing::TestHub>();
  publish(*dying);
  platform::net::testing::TestHttpResponse shape;
  shape.stallAfterBytes = 2048;
  dying->enqueueShaped(target(weights), shape);
  shape.stallAfterBytes = 0;
  for (const char* held :
       {"joint.mlmodelc/coremldata.bin", "metadata.json", "preprocessor.mlmodelc/coremldata.bin"}) {
    dying->enqueueShaped(target(held), shape);
  }
  corvane::ModelRegistry::setBaseURL(dying->baseURL());
  ModelManager& m = start();
  auto first = DetachedTask<void>::start(
      [&m] { return m.startModelDownload("nemotron-multilingual-0.6b"); });
  const fs::path partial = folder / (weights + ".partial");
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        std::error_code missing;
        return fs::file_size(partial, missing) == 2048 &&
               fs::exists(folder / "decoder.mlmodelc" / "coremldata.bin") &&
               fs::exists(folder / "encoder.mlmodelc" / "coremldata.bin") &&
               fs::exists(folder / "joint.mlmodelc" / "coremldata.bin.partial") &&
               fs::exists(folder / "metadata.json.partial") &&
               fs::exists(folder / "preprocessor.mlmodelc" / "coremldata.bin.partial");
      },
      "four transfers to stop where the hub holds them"));
  dying.reset();
  ASSERT_TRUE(platform::testing::waitUntil(
      [&] {
        platform::testing::letEventsRunFor(std::chrono::milliseconds(5));
        if (!m.downloadError()) advanceAndSettle(clock, seconds(1));
        return first.isFinished();
      },
      "the download to fail"));
  ASSERT_NE(testing::errorOf(first), nullptr);
  EXPECT_FALSE(m.isModelDownloaded("nemotron-multilingual-0.6b"));
  EXPECT_EQ(fs::file_size(partial), 2048u);
  EXPECT_FALSE(fs::exists(folder / "tokenizer.json"));

  platform::net::testing::TestHub sound;
  publish(sound);
  corvane::ModelRegistry::setBaseURL(sound.baseURL());
  const auto error = download("nemotron-multilingual-0.6b");

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  for (const auto& [path, content] : files) {
    EXPECT_EQ(corvane::testing::readFile(folder / path), content) << path;
    EXPECT_FALSE(fs::exists(folder / (path + ".partial"))) << path;
  }
  EXPECT_TRUE(sound.requestsFor(target("decoder.mlmodelc/coremldata.bin")).empty());
  EXPECT_TRUE(sound.requestsFor(target("encoder.mlmodelc/coremldata.bin")).empty());
  const auto resumed = sound.requestsFor(target(weights));
  ASSERT_EQ(resumed.size(), 1u);
  EXPECT_EQ(resumed[0].headers.value("Range"), "bytes=2048-");
  EXPECT_TRUE(m.isModelDownloaded("nemotron-multilingual-0.6b"));

  // A complete variant stays as it is and is not fetched again.
  touch(folder / "leftover.bin");
  sound.clearRequests();
  ASSERT_EQ(download("nemotron-multilingual-0.6b"), nullptr);
  EXPECT_TRUE(fs::exists(folder / "leftover.bin"));
  for (const auto& request : sound.requests()) {
    EXPECT_EQ(request.target.find("/resolve/"), std::string::npos) << request.target;
  }
}

class ParakeetTdtDownloadTest : public HubModelTransfersTest {
 protected:
  ParakeetTdtDownloadTest() { parakeetCheck = parakeetModelsExist; }
};

TEST_F(ParakeetTdtDownloadTest, TheModelSetArrivesAndIsLoadedOnceAsACheck) {
  corvane::testing::publishParakeetTestModels(hub, corvane::AsrModelVersion::v2);
  ModelManager& m = start();
  watchProgress(m);

  const auto error = download("parakeet-tdt-0.6b-v2");

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  EXPECT_TRUE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
  settle();
  ASSERT_FALSE(shown.empty());
  EXPECT_DOUBLE_EQ(shown.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

// A set whose files are all in is downloaded: no request, and the bar full at once.
TEST_F(ParakeetTdtDownloadTest, ACompleteSetIsDoneWithoutFetching) {
  corvane::testing::copyParakeetTestModels(corvane::AsrModelVersion::v2, corvaneModels());
  ModelManager& m = start();
  watchProgress(m);

  const auto error = download("parakeet-tdt-0.6b-v2");

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  EXPECT_EQ(fileRequests("/resolve/"), 0u);
  settle();
  EXPECT_EQ(shown, (std::vector<double>{1.0}));
}

// A set an interrupted download left without one file gets that file, and is done once it is in:
// nothing of it is loaded on the way.
TEST_F(ParakeetTdtDownloadTest, AnUnfinishedSetGetsItsMissingFileAndIsDoneWithIt) {
  corvane::testing::publishParakeetTestModels(hub, corvane::AsrModelVersion::v2);
  const fs::path folder =
      corvane::testing::copyParakeetTestModels(corvane::AsrModelVersion::v2, corvaneModels());
  fs::remove(folder / "Encoder.mlmodelc" / "model.onnx");
  ModelManager& m = start();
  watchProgress(m);

  const auto error = download("parakeet-tdt-0.6b-v2");

  ASSERT_EQ(error, nullptr) << descriptionOf(error);
  EXPECT_EQ(fileRequests("/resolve/"), 1u);
  EXPECT_EQ(fileRequests("Encoder.mlmodelc/model.onnx"), 1u);
  EXPECT_TRUE(fs::exists(folder / "Encoder.mlmodelc" / "model.onnx"));
  EXPECT_TRUE(m.isModelDownloaded("parakeet-tdt-0.6b-v2"));
  settle();
  ASSERT_FALSE(shown.empty());
  EXPECT_DOUBLE_EQ(shown.back(), 1.0);
}

}  // namespace
}  // namespace sayl
