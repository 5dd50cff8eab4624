#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/text/snippet.h"
#include "app/text/text_cleanup_rule.h"
#include "app/text/word_remapping.h"

namespace sayl {

// A synced list setting as one document: {"updatedAt": seconds since 1970, "items": [...]},
// each item in its stored JSON form (identifiers of built-in rules as plain strings).
template <typename Item>
struct SyncedItemsPayload {
  double updatedAt = 0;
  std::vector<Item> items;

  friend bool operator==(const SyncedItemsPayload&, const SyncedItemsPayload&) = default;
};

// A synced single value as one document: {"updatedAt": ..., "value": "..."}.
struct SyncedValuePayload {
  double updatedAt = 0;
  std::string value;

  friend bool operator==(const SyncedValuePayload&, const SyncedValuePayload&) = default;
};

// Compact JSON text. Throws platform::json::JsonError when a text is not UTF-8.
template <typename Item>
std::string encodeSyncedItemsPayload(const SyncedItemsPayload<Item>& payload);
std::string encodeSyncedValuePayload(const SyncedValuePayload& payload);

// None unless the bytes are a JSON object with both keys of the right types and every item
// readable; unknown keys are ignored.
template <typename Item>
std::optional<SyncedItemsPayload<Item>> decodeSyncedItemsPayload(
    std::span<const std::uint8_t> bytes);
std::optional<SyncedValuePayload> decodeSyncedValuePayload(std::span<const std::uint8_t> bytes);

}  // namespace sayl
