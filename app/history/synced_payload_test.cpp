#include "app/history/synced_payload.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/bytes.h"

namespace sayl {
namespace {

using Bytes = std::vector<std::uint8_t>;

using platform::testing::bytesOf;

TEST(SyncedPayloadTest, ListsAndValuesRoundTrip) {
  const SyncedItemsPayload<Snippet> snippets{
      1'765'000'000.125, {Snippet{platform::Uuid::random(), false, "sig", "Best,\nAnn"}}};
  EXPECT_EQ(decodeSyncedItemsPayload<Snippet>(bytesOf(encodeSyncedItemsPayload(snippets))),
            snippets);
  const SyncedItemsPayload<std::string> ids{2.5, {"A", "B"}};
  EXPECT_EQ(encodeSyncedItemsPayload(ids), R"({"updatedAt":2.5,"items":["A","B"]})");
  const SyncedValuePayload variant{3, "british"};
  EXPECT_EQ(decodeSyncedValuePayload(bytesOf(encodeSyncedValuePayload(variant))), variant);
}

TEST(SyncedPayloadTest, UnknownKeysAndKeyOrderDoNotMatter) {
  EXPECT_EQ(decodeSyncedItemsPayload<std::string>(
                bytesOf(R"({"items":["X"],"device":"other","updatedAt":7})")),
            (SyncedItemsPayload<std::string>{7, {"X"}}));
}

TEST(SyncedPayloadTest, ADocumentMissingAPartOrWithABadItemDoesNotDecode) {
  for (const std::string document :
       {R"({"items":[]})", R"({"updatedAt":1})", R"({"updatedAt":"1","items":[]})",
        R"({"updatedAt":1,"items":{}})", R"({"updatedAt":1,"items":["A",2]})", "[]", "not json",
        ""}) {
    EXPECT_EQ(decodeSyncedItemsPayload<std::string>(bytesOf(document)), std::nullopt) << document;
  }
  for (const std::string document :
       {R"({"updatedAt":1})", R"({"value":"british"})", R"({"updatedAt":1,"value":null})"}) {
    EXPECT_EQ(decodeSyncedValuePayload(bytesOf(document)), std::nullopt) << document;
  }
}

}  // namespace
}  // namespace sayl
