#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/log/log_sink.h"

// What the harnesses share. Each harness feeds one reader of outside data with libFuzzer's
// inputs; an exception the reader documents is an answer, anything else (a crash, a sanitizer
// report, an escaped exception, a broken invariant) is a finding.
namespace sayl::fuzz {

inline std::string_view textOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Aborts, which libFuzzer records as a crash with the input, when a promise of the code fails.
inline void require(bool holds, const char* promise) {
  if (holds) return;
  std::fprintf(stderr, "Broken promise: %s\n", promise);
  std::abort();
}

// Log records vanish: millions of fuzzed inputs must not reach the journal or the terminal.
inline void discardLogs() {
  class DiscardingSink final : public platform::log::LogSink {
   public:
    void receive(const platform::log::LogRecord&) override {}
  };
  static DiscardingSink sink;
  platform::log::exchangeLogSink(&sink);
}

// The parts of `text` between occurrences of `separator` (a readable way to put several inputs,
// such as pages, in one fuzzed input).
inline std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + separator.size());
  }
}

}  // namespace sayl::fuzz
