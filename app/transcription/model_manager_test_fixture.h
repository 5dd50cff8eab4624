#pragma once

#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/transcription/model_manager.h"
#include "platform/async/testing/virtual_time.h"
#include "platform/clock/virtual_clock.h"
#include "platform/store/user_defaults.h"

namespace sayl::testing {

// A transfer double: each call runs the installed behaviour, or succeeds at once.
class FakeTransfers final : public ModelTransfers {
 public:
  std::function<QCoro::Task<void>(CatalogueModel, ModelManager&)> corvane;
  std::function<QCoro::Task<void>(CatalogueModel, ModelManager&, std::stop_token)> whisper;
  int corvaneCalls = 0;
  int whisperCalls = 0;

  QCoro::Task<void> downloadCorvaneModel(CatalogueModel model, ModelManager& manager) override {
    ++corvaneCalls;
    if (corvane) co_await corvane(std::move(model), manager);
  }
  QCoro::Task<void> downloadWhisperModel(CatalogueModel model, ModelManager& manager,
                                         std::stop_token stop) override {
    ++whisperCalls;
    if (whisper) co_await whisper(std::move(model), manager, std::move(stop));
  }
};

inline CatalogueModel catalogueEntry(std::string name, TranscriptionProvider provider,
                                     std::optional<std::string> successor = std::nullopt,
                                     std::string storageSize = "100 MB") {
  CatalogueModel model;
  model.displayName = "Display " + name;
  model.friendlyName = "Friendly " + name;
  model.internalName = std::move(name);
  model.provider = provider;
  model.languageSupport = "English";
  model.accuracyStars = 3;
  model.speedStars = 3;
  model.storageSize = std::move(storageSize);
  model.successor = std::move(successor);
  return model;
}

// A private Application Support folder, defaults file and catalogue, on a virtual clock.
class ModelManagerFixture : public ::testing::Test {
 protected:
  static constexpr auto corvane = TranscriptionProvider::corvane;
  static constexpr auto larkspur = TranscriptionProvider::larkspur;

  ModelManagerFixture() {
    writeCatalogue({
        catalogueEntry("parakeet-tdt-0.6b-v2", corvane, "parakeet-unified-en-0.6b"),
        catalogueEntry("parakeet-unified-en-0.6b", corvane),
        catalogueEntry("nemotron-streaming", corvane),
        catalogueEntry("cohere-transcribe", corvane, std::nullopt, "2.1 GB"),
        catalogueEntry("parakeet-orphan", corvane, "missing-model"),
        catalogueEntry("openai_whisper-large-v3-v20240930", larkspur,
                       "openai_whisper-large-v3-v20240930_turbo", "1.6 GB"),
        catalogueEntry("openai_whisper-large-v3-v20240930_turbo", larkspur),
        catalogueEntry("openai_whisper-base", larkspur, "openai_whisper-large-v3-v20240930"),
    });
  }

  ~ModelManagerFixture() override {
    manager.reset();
    platform::async::testing::settle();
  }

  void writeCatalogue(const std::vector<CatalogueModel>& models) {
    std::ofstream(cataloguePath) << encodeCatalogue(models);
  }

  ModelManagerEnvironment environment() {
    ModelManagerEnvironment environment;
    environment.applicationSupport = support;
    environment.corvaneModelsDirectory = corvaneModels();
    environment.larkspurModelsDirectory = whisperModels();
    environment.cataloguePath = cataloguePath;
    environment.defaults = &defaults;
    environment.clock = &clock;
    environment.transfers = realTransfers ? realTransfers : &transfers;
    if (hubBaseURL) environment.hubBaseURL = *hubBaseURL;
    environment.hardwareModelIdentifier = hardware;
    environment.physicalMemory = physicalMemory;
    environment.availableCapacity = [this](const std::filesystem::path&) { return capacity; };
    environment.parakeetModelsExist =
        parakeetCheck ? parakeetCheck : [](const std::filesystem::path& folder, AsrModelVersion) {
          return std::filesystem::exists(folder / "complete");
        };
    environment.isRunningTests = runningTests;
    environment.documentsFolder = root / "Documents";
    environment.loadTokenizer = [this](ModelVariant variant, const std::filesystem::path& folder,
                                       std::stop_token) {
      ++tokenizerLoads;
      if (tokenizerLoader) tokenizerLoader(variant, folder);
    };
    return environment;
  }

  ModelManager& start() {
    manager = std::make_unique<ModelManager>(environment());
    platform::async::testing::settle();
    return *manager;
  }

  // Outside the application's data folder, as the engines' own folders are.
  std::filesystem::path corvaneModels() const { return root / "Corvane" / "Models"; }
  std::filesystem::path whisperModels() const { return root / "Larkspur" / "Models"; }

  static void touch(const std::filesystem::path& path) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "x";
  }

  QTemporaryDir dir;
  std::filesystem::path root{dir.path().toStdString()};
  std::filesystem::path support{root / "support"};
  std::filesystem::path cataloguePath{root / "models.json"};
  platform::store::UserDefaults defaults{root / "defaults.json"};
  platform::clock::VirtualClock clock;
  FakeTransfers transfers;
  // Replaces the "complete" marker test when set.
  std::function<bool(const std::filesystem::path&, AsrModelVersion)> parakeetCheck;
  // Replaces the double when set.
  ModelTransfers* realTransfers = nullptr;
  std::optional<std::string> hubBaseURL;
  std::string hardware = "Standard PC";
  std::uint64_t physicalMemory = 16'000'000'000;
  std::optional<std::uint64_t> capacity;
  bool runningTests = true;
  // Runs on the download's own thread; none: the tokenizer loads without writing anything.
  std::function<void(ModelVariant, const std::filesystem::path&)> tokenizerLoader;
  std::atomic<int> tokenizerLoads{0};
  std::unique_ptr<ModelManager> manager;
};

}  // namespace sayl::testing
