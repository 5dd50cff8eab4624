#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/models/download_config.h"
#include "engine/models/download_progress.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/testing/instant_retries.h"
#include "engine/models/testing/test_files.h"
#include "platform/clock/virtual_clock.h"
#include "platform/log/capture_sink.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace corvane::testing {

inline constexpr const char* kVadRepo = "CorvaneLabs/silero-vad-coreml";
inline constexpr const char* kVadModel = "silero-vad-unified-256ms-v6.2.1.mlmodelc";

// A loopback hub, a private models directory, the captured log and the progress reports. The
// pauses between attempts of transfers that name no clock pass at once.
class DownloadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelRegistry::setBaseURL(hub_.baseURL());
    ModelRegistry::setRevisionOverrides({});
    DownloadUtils::setOfflineMode(false);
  }
  void TearDown() override {
    ModelRegistry::setRevisionOverrides({});
    DownloadUtils::setOfflineMode(false);
  }

  const std::filesystem::path& models() const { return temp_.path(); }

  // A compiled model on the hub: "coremldata.bin", "model.onnx" and a "metadata.json".
  void addCompiledModel(const std::string& repo, const std::string& revision,
                        const std::string& path) {
    hub_.addFile(repo, revision, path + "/coremldata.bin", "{\"model\":\"" + path + "\"}");
    hub_.addFile(repo, revision, path + "/model.onnx", "onnx bytes of " + path);
    hub_.addFile(repo, revision, path + "/metadata.json", "{}");
  }

  // The watchdog is off: tests that drive the retry pauses on a virtual clock would trip it.
  static DownloadConfig quietConfig(int maxConcurrentFiles = 4) {
    DownloadConfig config;
    config.minStallBytes = 0;
    config.maxConcurrentFiles = maxConcurrentFiles;
    return config;
  }

  ProgressHandler recorder() {
    return [this](const DownloadProgress& progress) {
      const std::lock_guard lock(reportsMutex_);
      reports_.push_back(progress);
    };
  }
  std::vector<DownloadProgress> reports() {
    const std::lock_guard lock(reportsMutex_);
    return reports_;
  }

  std::vector<std::string> messages() const { return sink_.messages(); }
  bool logged(const std::string& message) const { return sink_.logged(message); }

  std::size_t fileRequests() const {
    std::size_t count = 0;
    for (const auto& request : hub_.requests()) {
      if (request.target.find("/resolve/") != std::string::npos) ++count;
    }
    return count;
  }

  // Runs `work` on another thread while moving the virtual clock on, so retry pauses pass.
  template <typename Work>
  void runAdvancing(Work work) {
    auto done = std::async(std::launch::async, std::move(work));
    while (done.wait_for(std::chrono::milliseconds(2)) != std::future_status::ready) {
      clock_.advance(std::chrono::seconds(1));
    }
    done.get();
  }

  ScopedInstantRetries instantRetries_;
  platform::net::testing::TestHub hub_;
  platform::testing::TemporaryFolder temp_;
  platform::clock::VirtualClock clock_;
  platform::log::ScopedCaptureSink sink_;
  std::mutex reportsMutex_;
  std::vector<DownloadProgress> reports_;
};

}  // namespace corvane::testing
