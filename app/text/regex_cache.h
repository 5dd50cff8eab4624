#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text/regex.h"

namespace sayl {

// The compiled expressions of the text rules, keyed by options and pattern, so that a pattern
// is compiled once however many transcripts it cleans. Safe from any thread; the lock is held
// across look-up and compilation, so two callers asking for the same new pattern compile it
// once. The cache keeps at most `capacity` expressions and drops the least recently used, so
// patterns typed one keystroke at a time into a preview do not pile up for the life of the
// process.
class RegexCache {
 public:
  static constexpr std::size_t defaultCapacity = 512;

  explicit RegexCache(std::size_t capacity = defaultCapacity);

  static RegexCache& shared();

  // The compiled expression, or none when the pattern does not compile (a failure is not
  // stored; the next call tries again).
  std::shared_ptr<const platform::text::Regex> cachedRegex(std::string_view pattern,
                                                           platform::text::RegexOptions options);

  std::size_t count() const;

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const platform::text::Regex>>;

  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::list<Entry> recency_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> storage_;
};

}  // namespace sayl
