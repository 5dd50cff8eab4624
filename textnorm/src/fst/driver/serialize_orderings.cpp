#include "textnorm/src/fst/driver/serialize_orderings.h"

#include <algorithm>
#include <numeric>

namespace textnorm {
namespace {

bool hasFixedOrder(const std::vector<TaggedEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const TaggedEntry& entry) {
    return entry.kind == TaggedEntry::Kind::fixedOrder;
  });
}

// Every prefix extended by every serialization of `entry`, prefixes varying slowest.
std::vector<std::string> extended(const std::vector<std::string>& prefixes,
                                  const TaggedEntry& entry) {
  std::vector<std::string> result;
  switch (entry.kind) {
    case TaggedEntry::Kind::text:
      for (const auto& prefix : prefixes) {
        result.push_back(prefix + entry.key + ": \"" + entry.value + "\" ");
      }
      break;
    case TaggedEntry::Kind::fixedOrder:
      for (const auto& prefix : prefixes) result.push_back(prefix + entry.key + ": true ");
      break;
    case TaggedEntry::Kind::group: {
      const auto inner = serialize_orderings(entry.entries);
      for (const auto& prefix : prefixes) {
        for (const auto& serialization : inner) {
          if (result.size() == kMaxSerializations) return result;
          result.push_back(prefix + " " + entry.key + " { " + serialization + " } ");
        }
      }
      break;
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> serialize_orderings(const std::vector<TaggedEntry>& entries) {
  // Orderings as index sequences in increasing order: the first entry of each ordering taken
  // from first to last, the rest ordered the same way.
  std::vector<std::size_t> ordering(entries.size());
  std::iota(ordering.begin(), ordering.end(), std::size_t{0});
  const bool fixed = hasFixedOrder(entries);
  std::vector<std::string> serializations;
  do {
    std::vector<std::string> prefixes{std::string()};
    for (const auto index : ordering) prefixes = extended(prefixes, entries[index]);
    for (auto& prefix : prefixes) {
      if (serializations.size() == kMaxSerializations) return serializations;
      serializations.push_back(std::move(prefix));
    }
  } while (!fixed && std::next_permutation(ordering.begin(), ordering.end()));
  return serializations;
}

}  // namespace textnorm
