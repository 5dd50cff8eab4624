// The text-rule lists (cleanup rules, word remappings, snippets) as stored and synchronized.
#include <optional>
#include <string>
#include <vector>

#include "app/text/text_rules_json.h"
#include "fuzz/fuzz_support.h"

namespace {

// A list that reads writes back to text that reads as the same list.
template <typename Item, typename Decode, typename Encode>
void checkRoundTrip(std::string_view text, Decode decode, Encode encode) {
  const std::optional<std::vector<Item>> items = decode(text);
  if (!items) return;
  const std::optional<std::vector<Item>> reread = decode(encode(*items));
  sayl::fuzz::require(reread == items, "a text-rule list reads back as it was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = sayl::fuzz::textOf(data, size);
  checkRoundTrip<sayl::TextCleanupRule>(text, sayl::decodeTextCleanupRules,
                                        sayl::encodeTextCleanupRules);
  checkRoundTrip<sayl::WordRemapping>(text, sayl::decodeWordRemappings, sayl::encodeWordRemappings);
  checkRoundTrip<sayl::Snippet>(text, sayl::decodeSnippets, sayl::encodeSnippets);
  return 0;
}
