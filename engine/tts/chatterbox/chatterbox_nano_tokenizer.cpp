#include "engine/tts/chatterbox/chatterbox_nano_tokenizer.h"

#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/tokenizer_files.h"
#include "platform/text/number_text.h"
#include "platform/text/regex.h"

namespace corvane {

namespace {

constexpr std::string_view kNanoSplitPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

std::vector<AddedToken> nanoAddedTokens(const std::filesystem::path& file) {
  std::vector<AddedToken> tokens;
  for (auto& [content, id] : readTokenIdObject(file)) tokens.push_back({std::move(content), id});
  return tokens;
}

BpeMergeRanks nanoMergeRanks(const std::filesystem::path& file) {
  const std::string text = readTokenizerText(file);
  BpeMergeRanks ranks;
  std::int64_t rank = 0;
  bool firstLine = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    // Only the first line can be the version header: byte-level merges hold merges of "#"
    // itself ("# #"), which a comment rule would drop.
    const bool header = firstLine && line.starts_with("#version");
    firstLine = false;
    if (!line.empty() && !header) ranks.insert_or_assign(std::string(line), rank++);
    start = end + 1;
  }
  return ranks;
}

std::string outsideRangeText(std::int64_t id, const std::string& token,
                             std::int64_t vocabularySize) {
  return platform::text::integerText(id) + " for '" + token + "' outside 0..<" +
         platform::text::integerText(vocabularySize);
}

}  // namespace

ChatterboxNanoTokenizer::ChatterboxNanoTokenizer(const std::filesystem::path& vocabFile,
                                                 const std::filesystem::path& mergesFile,
                                                 const std::filesystem::path& addedTokensFile)
    : addedTokens_({}) {
  for (auto& [token, id] : readTokenIdObject(vocabFile)) vocab_.insert_or_assign(token, id);
  mergeRank_ = nanoMergeRanks(mergesFile);
  addedTokens_ = AddedTokenMatcher(nanoAddedTokens(addedTokensFile));
  splitRegex_ = std::make_unique<platform::text::Regex>(kNanoSplitPattern);
  byteChars_ = makeByteChars();
}

ChatterboxNanoTokenizer::~ChatterboxNanoTokenizer() = default;

void ChatterboxNanoTokenizer::validate(std::int64_t vocabularySize) const {
  for (const auto& [token, id] : vocab_) {
    if (id < 0 || id >= vocabularySize) {
      throw ChatterboxError::malformedAsset("vocab id " +
                                            outsideRangeText(id, token, vocabularySize));
    }
  }
  for (const AddedToken& token : addedTokens_.tokens()) {
    if (token.id < 0 || token.id >= vocabularySize) {
      throw ChatterboxError::malformedAsset(
          "added-token id " + outsideRangeText(token.id, token.content, vocabularySize));
    }
  }
}

std::vector<ChatterboxNanoTokenizer::Segment> ChatterboxNanoTokenizer::splitAddedTokens(
    std::string_view text) const {
  return addedTokens_.split(text, false);
}

std::vector<std::int64_t> ChatterboxNanoTokenizer::encode(std::string_view text) const {
  std::vector<std::int64_t> ids;
  for (const Segment& segment : splitAddedTokens(text)) {
    if (segment.added) {
      ids.push_back(segment.id);
      continue;
    }
    for (const platform::text::RegexMatch& match : splitRegex_->matches(segment.text)) {
      const std::string_view piece =
          std::string_view(segment.text).substr(match.range().location, match.range().length);
      for (const std::string& unit : applyMerges(byteLevelUnits(piece, byteChars_), mergeRank_)) {
        const auto found = vocab_.find(unit);
        if (found != vocab_.end()) ids.push_back(found->second);
      }
    }
  }
  return ids;
}

std::string ChatterboxNanoTokenizer::prepareText(std::string_view text) {
  if (text.empty()) return "You need to add some text for me to talk.";
  std::string prepared = collapsedWhitespace(capitalizedFirstLetter(text));
  replaceEvery(prepared, "\u2026", ", ");
  replaceEvery(prepared, ":", ",");
  replaceEvery(prepared, "\u2014", "-");
  replaceEvery(prepared, "\u2013", "-");
  replaceEvery(prepared, " ,", ",");
  replaceEvery(prepared, "\u201C", "\"");
  replaceEvery(prepared, "\u201D", "\"");
  replaceEvery(prepared, "\u2018", "'");
  replaceEvery(prepared, "\u2019", "'");
  while (!prepared.empty() && prepared.back() == ' ') prepared.pop_back();
  const char last = prepared.empty() ? '\0' : prepared.back();
  if (last != '.' && last != '!' && last != '?' && last != '-' && last != ',') prepared += '.';
  return prepared;
}

}  // namespace corvane
