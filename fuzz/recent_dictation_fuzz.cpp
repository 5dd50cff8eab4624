// The JSON sidecar kept beside a recent dictation's recording.
#include <optional>
#include <string>

#include "app/recording/recent_dictation_details.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<sayl::RecentDictationDetails> details =
      sayl::decodeRecentDictationDetails(sayl::fuzz::textOf(data, size));
  if (!details) return 0;
  // A number too large for the float peak level has no sidecar form: nothing is written.
  const std::optional<std::string> written = sayl::encodeRecentDictationDetails(*details);
  if (!written) return 0;
  sayl::fuzz::require(sayl::decodeRecentDictationDetails(*written) == details,
                      "a sidecar reads back as it was written");
  return 0;
}
