#include "engine/tts/chatterbox/chatterbox_tokenizer.h"

#include <unicode/normalizer2.h>

#include "engine/tts/chatterbox/bpe_merge_list.h"
#include "engine/tts/chatterbox/chatterbox_error.h"
#include "engine/tts/chatterbox/tokenizer_files.h"
#include "platform/json/json.h"
#include "platform/text/icu_strings.h"
#include "platform/text/number_text.h"
#include "platform/text/regex.h"
#include "platform/text/text_case.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

std::vector<AddedToken> graphemeAddedTokens(const platform::json::JsonValue& list) {
  std::vector<AddedToken> tokens;
  if (!list.isArray()) return tokens;
  for (const platform::json::JsonValue& element : list.elements()) {
    const auto content = element["content"].asString();
    const platform::json::JsonValue idValue = element["id"];
    const auto id = idValue.isInteger() ? idValue.asInt() : std::nullopt;
    if (!element.isObject() || !content || !id) {
      throw ChatterboxError::malformedAsset("tokenizer json: malformed added_tokens entry");
    }
    tokens.push_back({*content, *id});
  }
  return tokens;
}

// The Unicode scalars of well-formed UTF-8 text, each as its own string.
std::vector<std::string> scalarPieces(std::string_view word) {
  std::vector<std::string> pieces;
  for (std::size_t index = 0; index < word.size();) {
    const std::size_t length = platform::text::utf8CharacterAt(word, index).length;
    pieces.emplace_back(word.substr(index, length));
    index += length;
  }
  return pieces;
}

}  // namespace

std::string lowercasedCompatibilityDecomposed(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  const icu::UnicodeString lower = platform::text::toUnicode(platform::text::lowercased(text));
  if (U_FAILURE(status)) return platform::text::toUtf8(lower);
  const icu::UnicodeString decomposed = nfkd->normalize(lower, status);
  return platform::text::toUtf8(U_FAILURE(status) ? lower : decomposed);
}

ChatterboxTokenizer::ChatterboxTokenizer(const std::filesystem::path& file) : addedTokens_({}) {
  const auto document = platform::json::JsonDocument::parseFile(file.string());
  const platform::json::JsonValue root = document.root();
  const platform::json::JsonValue model = root["model"];
  const platform::json::JsonValue vocab = model["vocab"];
  if (!root.isObject() || !model.isObject() || !vocab.isObject()) {
    throw ChatterboxError::malformedAsset("tokenizer json missing model.vocab");
  }
  for (const auto& [piece, value] : vocab.members()) {
    const auto id = value.isInteger() ? value.asInt() : std::nullopt;
    if (!id) {
      throw ChatterboxError::malformedAsset("tokenizer json: non-integer id for vocab entry '" +
                                            piece + "'");
    }
    vocab_.insert_or_assign(piece, *id);
  }
  addedTokens_ = AddedTokenMatcher(graphemeAddedTokens(root["added_tokens"]));
  mergeRank_ = mergeRanksFromJson(model["merges"]);
  const auto unknown = vocab_.find("[UNK]");
  unkId_ = unknown == vocab_.end() ? 1 : unknown->second;
  splitRegex_ = std::make_unique<platform::text::Regex>(R"([\w]+|[^\w\s]+)");
}

ChatterboxTokenizer::~ChatterboxTokenizer() = default;

void ChatterboxTokenizer::validate(std::int64_t vocabularySize) const {
  const std::string range = "' outside 0..<" + platform::text::integerText(vocabularySize);
  for (const auto& [piece, id] : vocab_) {
    if (id < 0 || id >= vocabularySize) {
      throw ChatterboxError::malformedAsset(
          "tokenizer vocab id " + platform::text::integerText(id) + " for '" + piece + range);
    }
  }
  for (const AddedToken& token : addedTokens_.tokens()) {
    if (token.id < 0 || token.id >= vocabularySize) {
      throw ChatterboxError::malformedAsset("tokenizer added-token id " +
                                            platform::text::integerText(token.id) + " for '" +
                                            token.content + range);
    }
  }
  if (unkId_ < 0 || unkId_ >= vocabularySize) {
    throw ChatterboxError::malformedAsset("tokenizer [UNK] id " +
                                          platform::text::integerText(unkId_) + " out of range");
  }
}

std::vector<ChatterboxTokenizer::Segment> ChatterboxTokenizer::splitAddedTokens(
    std::string_view text) const {
  return addedTokens_.split(text, true);
}

std::vector<std::int64_t> ChatterboxTokenizer::applyMerges(std::string_view word) const {
  std::vector<std::int64_t> ids;
  for (const std::string& piece : corvane::applyMerges(scalarPieces(word), mergeRank_)) {
    const auto found = vocab_.find(piece);
    ids.push_back(found == vocab_.end() ? unkId_ : found->second);
  }
  return ids;
}

std::vector<std::int64_t> ChatterboxTokenizer::encode(std::string_view text,
                                                      std::string_view language) const {
  std::string tagged =
      "[" + platform::text::lowercased(language) + "]" + lowercasedCompatibilityDecomposed(text);
  replaceEvery(tagged, " ", "[SPACE]");
  std::vector<std::int64_t> ids;
  for (const Segment& segment : splitAddedTokens(tagged)) {
    if (segment.added) {
      ids.push_back(segment.id);
      continue;
    }
    for (const platform::text::RegexMatch& match : splitRegex_->matches(segment.text)) {
      const std::vector<std::int64_t> wordIds = applyMerges(
          std::string_view(segment.text).substr(match.range().location, match.range().length));
      ids.insert(ids.end(), wordIds.begin(), wordIds.end());
    }
  }
  return ids;
}

std::string ChatterboxTokenizer::normalizePunctuation(std::string_view text) {
  if (text.empty()) return "You need to add some text for me to talk.";
  std::string prepared = collapsedWhitespace(capitalizedFirstLetter(text));
  for (const auto& [from, to] : {std::pair<std::string_view, std::string_view>{"...", ", "},
                                 {"\u2026", ", "},
                                 {":", ","},
                                 {" - ", ", "},
                                 {";", ", "},
                                 {"\u2014", "-"},
                                 {"\u2013", "-"},
                                 {" ,", ","},
                                 {"\u201C", "\""},
                                 {"\u201D", "\""},
                                 {"\u2018", "'"},
                                 {"\u2019", "'"}}) {
    replaceEvery(prepared, from, to);
  }
  while (!prepared.empty() && prepared.back() == ' ') prepared.pop_back();
  static constexpr std::string_view kSentenceEnders[] = {
      ".", "!", "?", "-", ",", "\u3001", "\uFF0C", "\u3002", "\uFF1F", "\uFF01"};
  for (std::string_view ender : kSentenceEnders) {
    if (prepared.ends_with(ender)) return prepared;
  }
  return prepared + ".";
}

}  // namespace corvane
