// The stored hot key, which older versions and hand edits shape in several ways.
#include "app/settings/hot_key_json.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sayl::HotKey hotKey;
  try {
    hotKey = sayl::decodeHotKey(sayl::fuzz::textOf(data, size));
  } catch (const sayl::HotKeyDecodingError&) {
    return 0;
  }
  sayl::fuzz::require(sayl::decodeHotKey(sayl::encodeHotKey(hotKey)) == hotKey,
                      "a hot key reads back as it was written");
  return 0;
}
