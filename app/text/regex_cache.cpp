#include "app/text/regex_cache.h"

#include <string>

namespace sayl {

using platform::text::Regex;
using platform::text::RegexError;
using platform::text::RegexOptions;

RegexCache::RegexCache(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

RegexCache& RegexCache::shared() {
  static RegexCache cache;
  return cache;
}

std::shared_ptr<const Regex> RegexCache::cachedRegex(std::string_view pattern,
                                                     RegexOptions options) {
  std::string key = std::to_string(rawValue(options)) + "#";
  key += pattern;

  const std::lock_guard guard(lock_);
  if (const auto found = storage_.find(key); found != storage_.end()) {
    recency_.splice(recency_.begin(), recency_, found->second);
    return found->second->second;
  }
  std::shared_ptr<const Regex> regex;
  try {
    regex = std::make_shared<const Regex>(pattern, options);
  } catch (const RegexError&) {
    return nullptr;
  }
  recency_.emplace_front(key, regex);
  storage_.emplace(std::move(key), recency_.begin());
  if (storage_.size() > capacity_) {
    storage_.erase(recency_.back().first);
    recency_.pop_back();
  }
  return regex;
}

std::size_t RegexCache::count() const {
  const std::lock_guard guard(lock_);
  return storage_.size();
}

}  // namespace sayl
