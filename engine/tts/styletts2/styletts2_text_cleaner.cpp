#include "engine/tts/styletts2/styletts2_text_cleaner.h"

#include "platform/text/characters.h"

namespace corvane::StyleTTS2TextCleaner {

const std::vector<std::string>& symbols() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> all{std::string(pad)};
    for (const std::string_view part : {punctuation, letters, lettersIPA}) {
      for (const std::string_view character : platform::text::graphemes(part))
        all.emplace_back(character);
    }
    return all;
  }();
  return list;
}

const std::map<std::string, std::int32_t, std::less<>>& symbolToId() {
  static const std::map<std::string, std::int32_t, std::less<>> ids = [] {
    std::map<std::string, std::int32_t, std::less<>> map;
    const auto& list = symbols();
    for (std::size_t i = 0; i < list.size(); ++i) map[list[i]] = static_cast<std::int32_t>(i);
    return map;
  }();
  return ids;
}

std::size_t vocabularySize() { return symbols().size(); }

std::vector<std::int32_t> encode(std::string_view text, bool prependPad) {
  const std::vector<std::string_view> characters = platform::text::graphemes(text);
  std::vector<std::int32_t> ids;
  ids.reserve(characters.size() + 1);
  if (prependPad) ids.push_back(0);
  const auto& table = symbolToId();
  for (const std::string_view character : characters) {
    if (const auto found = table.find(character); found != table.end())
      ids.push_back(found->second);
  }
  return ids;
}

}  // namespace corvane::StyleTTS2TextCleaner
