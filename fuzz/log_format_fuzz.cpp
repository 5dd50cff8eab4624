// The log formatter: formats are ours, but the values it prints come from anywhere.
//
// Input: the format on the first line, then one argument per line, its kind in the first
// character: i (signed), u (unsigned), d (double), b (Boolean) or s (string, the rest of the
// line). Numbers are read from the rest of the line; an unreadable one is 0.
#include <charconv>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/log/log_format.h"

namespace {

using platform::log::LogArgument;

template <typename Number>
Number numberOf(std::string_view text) {
  Number value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

LogArgument argumentOf(std::string_view line) {
  const char kind = line.empty() ? 's' : line.front();
  const std::string_view rest = line.empty() ? line : line.substr(1);
  switch (kind) {
    case 'i':
      return LogArgument(numberOf<std::int64_t>(rest));
    case 'u':
      return LogArgument(numberOf<std::uint64_t>(rest));
    case 'd':
      return LogArgument(numberOf<double>(rest));
    case 'b':
      return LogArgument(rest == "1");
    default:
      return LogArgument(rest);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> lines =
      sayl::fuzz::split(sayl::fuzz::textOf(data, size), "\n");
  std::vector<LogArgument> arguments;
  for (std::size_t index = 1; index < lines.size(); ++index) {
    arguments.push_back(argumentOf(lines[index]));
  }
  const std::string_view format = lines.front();
  const std::string redacted =
      platform::log::formatLogMessage(format, arguments, platform::log::Redaction::redactPrivate);
  platform::log::formatLogMessage(format, arguments, platform::log::Redaction::revealPrivate);
  // A string shown without {public} reads "<private>": a marked secret never shows unless the
  // format asks for a public value.
  constexpr std::string_view kSecret = "\x01secret\x02";
  if (format.find("public") == std::string_view::npos &&
      format.find(kSecret) == std::string_view::npos) {
    for (std::size_t index = 1; index < lines.size(); ++index) {
      if (lines[index].starts_with("s") && lines[index].find(kSecret) != std::string_view::npos) {
        sayl::fuzz::require(redacted.find(kSecret) == std::string::npos,
                            "a private string stays hidden");
      }
    }
  }
  return 0;
}
