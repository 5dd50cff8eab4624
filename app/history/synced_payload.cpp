#include "app/history/synced_payload.h"

#include <string_view>

#include "app/text/text_rules_json.h"
#include "platform/json/json.h"

namespace sayl {
namespace {

using platform::json::JsonBuilder;
using platform::json::JsonDocument;
using platform::json::JsonValue;

template <typename Item>
struct ItemCodec;

template <>
struct ItemCodec<std::string> {
  static JsonBuilder encode(const std::string& item) { return JsonBuilder::string(item); }
  static std::optional<std::string> decode(const JsonValue& value) { return value.asString(); }
};

template <>
struct ItemCodec<WordRemapping> {
  static JsonBuilder encode(const WordRemapping& item) { return encodeJson(item); }
  static std::optional<WordRemapping> decode(const JsonValue& value) {
    return decodeWordRemapping(value);
  }
};

template <>
struct ItemCodec<TextCleanupRule> {
  static JsonBuilder encode(const TextCleanupRule& item) { return encodeJson(item); }
  static std::optional<TextCleanupRule> decode(const JsonValue& value) {
    return decodeTextCleanupRule(value);
  }
};

template <>
struct ItemCodec<Snippet> {
  static JsonBuilder encode(const Snippet& item) { return encodeJson(item); }
  static std::optional<Snippet> decode(const JsonValue& value) { return decodeSnippet(value); }
};

std::optional<JsonDocument> parse(std::span<const std::uint8_t> bytes) {
  try {
    return JsonDocument::parse(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const platform::json::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace

template <typename Item>
std::string encodeSyncedItemsPayload(const SyncedItemsPayload<Item>& payload) {
  JsonBuilder items = JsonBuilder::array();
  for (const Item& item : payload.items) items.append(ItemCodec<Item>::encode(item));
  JsonBuilder document = JsonBuilder::object();
  document.set("updatedAt", JsonBuilder::number(payload.updatedAt));
  document.set("items", std::move(items));
  return document.serialize();
}

std::string encodeSyncedValuePayload(const SyncedValuePayload& payload) {
  JsonBuilder document = JsonBuilder::object();
  document.set("updatedAt", JsonBuilder::number(payload.updatedAt));
  document.set("value", JsonBuilder::string(payload.value));
  return document.serialize();
}

template <typename Item>
std::optional<SyncedItemsPayload<Item>> decodeSyncedItemsPayload(
    std::span<const std::uint8_t> bytes) {
  const std::optional<JsonDocument> document = parse(bytes);
  if (!document) return std::nullopt;
  const JsonValue root = document->root();
  const std::optional<double> updatedAt = root["updatedAt"].asDouble();
  const JsonValue items = root["items"];
  if (!updatedAt || !items.isArray()) return std::nullopt;
  SyncedItemsPayload<Item> payload{*updatedAt, {}};
  for (const JsonValue& element : items.elements()) {
    std::optional<Item> item = ItemCodec<Item>::decode(element);
    if (!item) return std::nullopt;
    payload.items.push_back(std::move(*item));
  }
  return payload;
}

std::optional<SyncedValuePayload> decodeSyncedValuePayload(std::span<const std::uint8_t> bytes) {
  const std::optional<JsonDocument> document = parse(bytes);
  if (!document) return std::nullopt;
  const JsonValue root = document->root();
  const std::optional<double> updatedAt = root["updatedAt"].asDouble();
  std::optional<std::string> value = root["value"].asString();
  if (!updatedAt || !value) return std::nullopt;
  return SyncedValuePayload{*updatedAt, std::move(*value)};
}

template std::string encodeSyncedItemsPayload(const SyncedItemsPayload<std::string>&);
template std::string encodeSyncedItemsPayload(const SyncedItemsPayload<WordRemapping>&);
template std::string encodeSyncedItemsPayload(const SyncedItemsPayload<TextCleanupRule>&);
template std::string encodeSyncedItemsPayload(const SyncedItemsPayload<Snippet>&);
template std::optional<SyncedItemsPayload<std::string>> decodeSyncedItemsPayload(
    std::span<const std::uint8_t>);
template std::optional<SyncedItemsPayload<WordRemapping>> decodeSyncedItemsPayload(
    std::span<const std::uint8_t>);
template std::optional<SyncedItemsPayload<TextCleanupRule>> decodeSyncedItemsPayload(
    std::span<const std::uint8_t>);
template std::optional<SyncedItemsPayload<Snippet>> decodeSyncedItemsPayload(
    std::span<const std::uint8_t>);

}  // namespace sayl
