#include "engine/tts/chatterbox/added_token_split.h"

#include <algorithm>

#include "platform/text/characters.h"

namespace corvane {

namespace {

bool isAsciiText(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

AddedTokenMatcher::AddedTokenMatcher(std::vector<AddedToken> tokens) : tokens_(std::move(tokens)) {
  std::vector<std::size_t> lengths;
  for (const AddedToken& token : tokens_) {
    lengths.push_back(platform::text::characterCount(token.content));
  }
  std::vector<std::size_t> order(tokens_.size());
  for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
  std::stable_sort(order.begin(), order.end(),
                   [&lengths](std::size_t a, std::size_t b) { return lengths[a] > lengths[b]; });
  std::vector<AddedToken> sorted;
  for (std::size_t index : order) {
    sorted.push_back(tokens_[index]);
    prepared_.push_back({platform::text::precomposed(tokens_[index].content), lengths[index]});
  }
  tokens_ = std::move(sorted);
}

std::vector<TokenizerSegment> AddedTokenMatcher::split(std::string_view text,
                                                       bool onlyAtBracket) const {
  std::vector<TokenizerSegment> segments;
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  std::string pending;
  std::size_t position = 0;
  while (position < characters.size()) {
    std::size_t matched = 0;
    const bool tryHere = !tokens_.empty() && (!onlyAtBracket || characters[position] == "[");
    for (std::size_t index = 0; tryHere && index < tokens_.size(); ++index) {
      const Prepared& token = prepared_[index];
      if (token.characters == 0 || position + token.characters > characters.size()) continue;
      const std::string_view first = characters[position];
      const std::string_view last = characters[position + token.characters - 1];
      const std::string_view slice(
          first.data(), static_cast<std::size_t>(last.data() + last.size() - first.data()));
      const bool equal =
          slice == tokens_[index].content ||
          (isAsciiText(slice) ? slice == token.composed
                              : platform::text::precomposed(slice) == token.composed);
      if (!equal) continue;
      if (!pending.empty()) segments.push_back({false, 0, std::move(pending)});
      pending.clear();
      segments.push_back({true, tokens_[index].id, {}});
      matched = token.characters;
      break;
    }
    if (matched > 0) {
      position += matched;
      continue;
    }
    pending += characters[position];
    ++position;
  }
  if (!pending.empty()) segments.push_back({false, 0, std::move(pending)});
  return segments;
}

}  // namespace corvane
