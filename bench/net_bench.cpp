// Model downloads from the loopback test hub against the curl command on the same file, and
// file hashing against sha256sum, in one run. The "ratio" counters are our time over the
// tool's (download goal: at most 1.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/resumable_download.h"
#include "platform/net/digest.h"
#include "platform/net/testing/test_hub.h"
#include "platform/testing/temporary_folder.h"

namespace {

namespace fs = std::filesystem;
using platform::net::testing::TestHub;

constexpr std::size_t kFileBytes = 128u << 20;
constexpr const char* kRepo = "bench/model";

struct Setup {
  Setup() {
    std::string content(kFileBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
    std::ofstream(folder / "source.bin", std::ios::binary) << content;
    hub.addFile(kRepo, "main", "model.bin", std::move(content));
    corvane::ModelRegistry::setBaseURL(hub.baseURL());
    url = hub.resolveURL(kRepo, "main", "model.bin");
  }

  platform::testing::TemporaryFolder folder;
  TestHub hub;
  std::string url;
};

Setup& setup() {
  static Setup instance;
  return instance;
}

template <typename F>
double bestSeconds(F work) {
  double best = 1e9;
  for (int pass = 0; pass < 3; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void ourDownload() {
  const auto partial = setup().folder / "ours.bin.partial";
  corvane::DownloadUtils::discardPartial(partial);
  corvane::DownloadUtils::resumableDownload(
      1, "model.bin", corvane::DownloadUtils::authorizedRequest(setup().url, 1800), partial,
      fs::path(partial.string() + ".etag"), static_cast<std::int64_t>(kFileBytes),
      corvane::DownloadConfig{}, corvane::DownloadUtils::sharedSession(), {});
}

void run(const std::string& command) {
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

void curlDownload() {
  run("curl -s -o '" + (setup().folder / "curl.bin").string() + "' '" + setup().url + "'");
}

void ourHash() {
  benchmark::DoNotOptimize(platform::net::fileDigestHex(setup().folder / "source.bin",
                                                        platform::net::DigestAlgorithm::sha256));
}

void toolHash() { run("sha256sum '" + (setup().folder / "source.bin").string() + "' > /dev/null"); }

void BM_DownloadFromLoopbackHub(benchmark::State& state) {
  for (auto _ : state) ourDownload();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_DownloadFromLoopbackHub)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadWithCurlCommand(benchmark::State& state) {
  for (auto _ : state) curlDownload();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_DownloadWithCurlCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadOursOverCurlRatio(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) ratio = bestSeconds(ourDownload) / bestSeconds(curlDownload);
  state.counters["ratio"] = ratio;
  std::printf("Download 128 MiB ours/curl time ratio: %.3f (goal <= 1.1)\n", ratio);
}
BENCHMARK(BM_DownloadOursOverCurlRatio)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Sha256File(benchmark::State& state) {
  for (auto _ : state) ourHash();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_Sha256File)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256OursOverSha256sumRatio(benchmark::State& state) {
  double ratio = 0;
  for (auto _ : state) ratio = bestSeconds(ourHash) / bestSeconds(toolHash);
  state.counters["ratio"] = ratio;
  std::printf("SHA-256 of 128 MiB ours/sha256sum time ratio: %.3f\n", ratio);
}
BENCHMARK(BM_Sha256OursOverSha256sumRatio)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
