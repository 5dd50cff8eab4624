// The settings file ("defaults.json"), which the user may edit by hand.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"
#include "platform/store/defaults_codec.h"

namespace {

using platform::json::JsonDocument;
using platform::json::JsonError;

std::string rewritten(const platform::store::DefaultsDictionary& values) {
  return platform::store::encodeDefaults(values).serialize(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::store::DefaultsDictionary values;
  try {
    values =
        platform::store::decodeDefaults(JsonDocument::parse(sayl::fuzz::textOf(data, size)).root());
  } catch (const JsonError&) {
    return 0;  // unreadable: the store sets the file aside
  }
  // What was read is written back as the store saves it, and that text reads back the same
  // (compared as text: a NaN is never equal to itself).
  const std::string saved = rewritten(values);
  const auto reread = platform::store::decodeDefaults(JsonDocument::parse(saved).root());
  sayl::fuzz::require(rewritten(reread) == saved, "saved settings read back as they were");
  return 0;
}
