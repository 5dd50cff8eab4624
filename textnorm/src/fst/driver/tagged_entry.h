#pragma once

#include <string>
#include <utility>
#include <vector>

namespace textnorm {

// One entry of the tagged-token text that classifier grammars write: `key: "value"`,
// `key { entries }`, or the fixed-order marker `preserve_order: true`.
struct TaggedEntry {
  enum class Kind { text, group, fixedOrder };

  std::string key;
  Kind kind = Kind::text;
  std::string value;                 // text entries
  std::vector<TaggedEntry> entries;  // groups

  static TaggedEntry text(std::string key, std::string value) {
    return {std::move(key), Kind::text, std::move(value), {}};
  }
  static TaggedEntry group(std::string key, std::vector<TaggedEntry> entries) {
    return {std::move(key), Kind::group, {}, std::move(entries)};
  }
  static TaggedEntry fixedOrder() { return {"preserve_order", Kind::fixedOrder, {}, {}}; }

  bool operator==(const TaggedEntry& other) const {
    return key == other.key && kind == other.kind && value == other.value &&
           entries == other.entries;
  }
};

}  // namespace textnorm
