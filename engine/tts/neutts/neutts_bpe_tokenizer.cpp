#include "engine/tts/neutts/neutts_bpe_tokenizer.h"

#include <system_error>

#include "engine/tts/chatterbox/bpe_merge_list.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/text/regex.h"

namespace corvane {

namespace {

namespace fs = std::filesystem;
using platform::json::JsonValue;

std::string readTokenizerFile(const fs::path& url) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(url, error);
  if (!error && size > NeuTtsBpeTokenizer::maxFileBytes) {
    throw NeuTtsBpeTokenizer::TokenizerError::malformedTokenizerJson("file larger than 64 MiB");
  }
  auto bytes = platform::files::readWholeFile(url, error);
  if (!bytes) throw fs::filesystem_error("Could not read the file", url, error);
  return std::move(*bytes);
}

std::optional<std::string> splitRegexOf(const JsonValue& preTokenizer) {
  if (preTokenizer["type"].asString() != "Split") return std::nullopt;
  const JsonValue pattern = preTokenizer["pattern"];
  if (!pattern.isObject()) return std::nullopt;
  return pattern["Regex"].asString();
}

// The pre-tokenizer's own Split pattern, else the first Split of the sequence it lists.
std::optional<std::string> splitPatternOf(const JsonValue& preTokenizer) {
  if (!preTokenizer.isObject()) return std::nullopt;
  if (auto pattern = splitRegexOf(preTokenizer)) return pattern;
  for (const JsonValue& entry : preTokenizer["pretokenizers"].elements()) {
    if (!entry.isObject()) continue;
    if (auto pattern = splitRegexOf(entry)) return pattern;
  }
  return std::nullopt;
}

}  // namespace

NeuTtsBpeTokenizer::NeuTtsBpeTokenizer(const fs::path& url) {
  const auto document = platform::json::JsonDocument::parse(readTokenizerFile(url));
  const JsonValue root = document.root();
  if (!root.isObject()) throw TokenizerError::malformedTokenizerJson("root is not an object");
  const JsonValue model = root["model"];
  const JsonValue vocab = model["vocab"];
  if (!model.isObject() || !vocab.isObject()) {
    throw TokenizerError::malformedTokenizerJson("missing model.vocab");
  }
  for (const auto& [symbol, value] : vocab.members()) {
    const auto id = value.isInteger() ? value.asInt() : std::nullopt;
    if (id) vocab_.insert_or_assign(symbol, *id);
  }
  const JsonValue merges = model["merges"];
  if (!merges.isArray()) throw TokenizerError::malformedTokenizerJson("missing model.merges");
  mergeRank_ = mergeRanksFromJson(merges);
  for (const JsonValue& entry : root["added_tokens"].elements()) {
    const auto content = entry["content"].asString();
    const JsonValue idValue = entry["id"];
    const auto id = idValue.isInteger() ? idValue.asInt() : std::nullopt;
    if (content && id) addedTokens_.insert_or_assign(*content, *id);
  }
  const std::optional<std::string> pattern = splitPatternOf(root["pre_tokenizer"]);
  splitRegex_ = std::make_unique<platform::text::Regex>(pattern ? std::string_view(*pattern)
                                                                : defaultSplitPattern);
  byteChars_ = makeByteChars();
}

NeuTtsBpeTokenizer::~NeuTtsBpeTokenizer() = default;

const std::string& NeuTtsBpeTokenizer::splitPattern() const { return splitRegex_->pattern(); }

std::vector<std::int64_t> NeuTtsBpeTokenizer::encode(std::string_view text) const {
  std::vector<std::int64_t> ids;
  for (const platform::text::RegexMatch& match : splitRegex_->matches(text)) {
    const std::string_view piece = text.substr(match.range().location, match.range().length);
    for (const std::string& symbol : applyMerges(byteLevelUnits(piece, byteChars_), mergeRank_)) {
      const auto found = vocab_.find(symbol);
      if (found != vocab_.end()) ids.push_back(found->second);
    }
  }
  return ids;
}

std::optional<std::int64_t> NeuTtsBpeTokenizer::tokenId(std::string_view token) const {
  const std::string key(token);
  if (const auto added = addedTokens_.find(key); added != addedTokens_.end()) return added->second;
  if (const auto found = vocab_.find(key); found != vocab_.end()) return found->second;
  return std::nullopt;
}

}  // namespace corvane
