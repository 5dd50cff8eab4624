// What arrives through the synced folder: the names of its files and the settings documents
// in them.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/history/synced_payload.h"
#include "fuzz/fuzz_support.h"
#include "platform/store/key_value_store.h"

namespace {

using platform::store::KeyValueStore;

template <typename Item>
void checkItemsRoundTrip(std::span<const std::uint8_t> bytes) {
  const auto payload = sayl::decodeSyncedItemsPayload<Item>(bytes);
  if (!payload) return;
  const std::string written = sayl::encodeSyncedItemsPayload(*payload);
  const auto reread = sayl::decodeSyncedItemsPayload<Item>(
      std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  sayl::fuzz::require(reread == payload, "a synced list reads back as it was written");
}

void checkValueRoundTrip(std::span<const std::uint8_t> bytes) {
  const auto payload = sayl::decodeSyncedValuePayload(bytes);
  if (!payload) return;
  const std::string written = sayl::encodeSyncedValuePayload(*payload);
  const auto reread = sayl::decodeSyncedValuePayload(
      std::span(reinterpret_cast<const std::uint8_t*>(written.data()), written.size()));
  sayl::fuzz::require(reread == payload, "a synced value reads back as it was written");
}

// No key names a file outside the folder or a hidden one, and names and keys map one to one.
void checkNames(const std::string& text) {
  if (const auto name = KeyValueStore::fileNameForKey(text)) {
    sayl::fuzz::require(name->find('/') == std::string::npos &&
                            name->find('\0') == std::string::npos && !name->starts_with("."),
                        "a key's file name stays a plain name inside the folder");
    sayl::fuzz::require(KeyValueStore::keyForFileName(*name) == text,
                        "a key's file name reads back as the key");
  }
  if (const auto key = KeyValueStore::keyForFileName(text)) {
    sayl::fuzz::require(KeyValueStore::fileNameForKey(*key) == text,
                        "a file name that reads as a key is the key's own file name");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  checkItemsRoundTrip<std::string>(bytes);
  checkItemsRoundTrip<sayl::WordRemapping>(bytes);
  checkItemsRoundTrip<sayl::TextCleanupRule>(bytes);
  checkItemsRoundTrip<sayl::Snippet>(bytes);
  checkValueRoundTrip(bytes);
  checkNames(std::string(sayl::fuzz::textOf(data, size)));
  return 0;
}
