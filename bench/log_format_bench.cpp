#include <benchmark/benchmark.h>

#include <array>
#include <string>

#include "platform/json/json.h"
#include "platform/log/log_format.h"

namespace {

// A typical pipeline line: every dictation logs a handful of these on the main thread.
void BM_FormatDictationLogLine(benchmark::State& state) {
  const std::string app = "com.example.editor";
  const std::array<platform::log::LogArgument, 6> arguments = {
      platform::log::LogArgument(app),    platform::log::LogArgument(2),
      platform::log::LogArgument(1.2345), platform::log::LogArgument(42),
      platform::log::LogArgument(true),   platform::log::LogArgument(std::string_view("done"))};
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::log::formatLogMessage(
        "Typed-partial finish into %{public}s at +%.*fs, %ld chars, ok=%{bool}d, %s", arguments,
        platform::log::Redaction::redactPrivate));
  }
}
BENCHMARK(BM_FormatDictationLogLine);

// Model-hub listings and model configurations are read through the JSON layer; a listing of a
// few hundred files is the common size.
void BM_ParseRepositoryListing(benchmark::State& state) {
  std::string listing = "[";
  for (int i = 0; i < state.range(0); ++i) {
    if (i > 0) listing += ",";
    listing += R"({"type":"file","path":"Encoder.mlmodelc/weights/weight)" + std::to_string(i) +
               R"(.bin","size":123456789,"oid":"0123456789abcdef0123456789abcdef01234567"})";
  }
  listing += "]";
  for (auto _ : state) {
    const auto document = platform::json::JsonDocument::parse(listing);
    std::size_t total = 0;
    for (const auto& entry : document.root().elements()) {
      total += entry["path"].asString()->size();
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * listing.size()));
}
BENCHMARK(BM_ParseRepositoryListing)->Arg(50)->Arg(500)->UseRealTime();

}  // namespace
