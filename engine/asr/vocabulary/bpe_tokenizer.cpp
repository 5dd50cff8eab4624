#include "engine/asr/vocabulary/bpe_tokenizer.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <fstream>
#include <sstream>

#include "engine/asr/vocabulary/ctc_vocabulary.h"
#include "platform/json/json.h"
#include "platform/text/bpe_merge.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

using platform::json::JsonValue;

std::string normalizedWith(const icu::Normalizer2* (*instance)(UErrorCode&),
                           std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = instance(status);
  if (U_FAILURE(status)) return std::string(text);
  const icu::UnicodeString source = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) return std::string(text);
  status = U_ZERO_ERROR;
  const icu::UnicodeString result = normalizer->normalize(source, status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  result.toUTF8String(out);
  return out;
}

std::string nfc(std::string_view text) {
  return normalizedWith(&icu::Normalizer2::getNFCInstance, text);
}

std::string nfkc(std::string_view text) {
  return normalizedWith(&icu::Normalizer2::getNFKCInstance, text);
}

std::string pairKey(std::string_view left, std::string_view right) {
  std::string key(left);
  key += '\0';
  key += right;
  return key;
}

// Splits once at the first space that has text before it; leading spaces are skipped over.
std::optional<BpeTokenizer::Merge> parseMerge(std::string_view entry) {
  const std::size_t start = entry.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t space = entry.find(' ', start);
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view left = entry.substr(start, space - start);
  std::string_view right = entry.substr(space + 1);
  if (left.empty() || right.empty()) return std::nullopt;
  return BpeTokenizer::Merge{std::string(left), std::string(right)};
}

std::string readTokenizerFile(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) throw std::filesystem::filesystem_error("Cannot read tokenizer.json", file, error);
  if (size > BpeTokenizer::maxFileBytes) {
    throw BpeTokenizerError::invalidJSON("File is too large");
  }
  std::ifstream stream(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  if (!stream) {
    throw std::filesystem::filesystem_error("Cannot read tokenizer.json", file,
                                            std::make_error_code(std::errc::io_error));
  }
  return std::move(bytes).str();
}

}  // namespace

BpeTokenizerError BpeTokenizerError::fileNotFound(const std::filesystem::path& file) {
  return BpeTokenizerError(BpeTokenizerErrorKind::fileNotFound,
                           "tokenizer.json not found at " + file.string());
}

BpeTokenizerError BpeTokenizerError::invalidJSON(const std::string& text) {
  return BpeTokenizerError(BpeTokenizerErrorKind::invalidJSON, "Invalid JSON: " + text);
}

BpeTokenizerError BpeTokenizerError::missingField(const std::string& path) {
  return BpeTokenizerError(BpeTokenizerErrorKind::missingField, "Missing required field: " + path);
}

BpeTokenizerError BpeTokenizerError::unsupportedTokenizerType(const std::string& type) {
  return BpeTokenizerError(BpeTokenizerErrorKind::unsupportedTokenizerType,
                           "Unsupported tokenizer type: " + type + ". Only 'BPE' is supported.");
}

BpeTokenizer::BpeTokenizer(std::unordered_map<std::string, int> vocab, std::vector<Merge> merges,
                           std::unordered_map<std::string, int> addedTokens)
    : merges_(std::move(merges)) {
  for (auto& [piece, id] : vocab) vocab_.insert_or_assign(nfc(piece), id);
  for (auto& [piece, id] : addedTokens) addedTokens_.insert_or_assign(nfc(piece), id);
  for (std::size_t rank = 0; rank < merges_.size(); ++rank) {
    rankOfPair_.try_emplace(pairKey(nfc(merges_[rank].first), nfc(merges_[rank].second)),
                            static_cast<int>(rank));
  }
}

BpeTokenizer BpeTokenizer::load(const std::filesystem::path& folder) {
  const std::filesystem::path file = folder / "tokenizer.json";
  if (!std::filesystem::exists(file)) throw BpeTokenizerError::fileNotFound(file);
  // A syntax error reaches the caller as the JSON reader's own error.
  const platform::json::JsonDocument document =
      platform::json::JsonDocument::parse(readTokenizerFile(file));
  const JsonValue root = document.root();
  if (!root.isObject()) throw BpeTokenizerError::invalidJSON("Root is not a dictionary");
  const JsonValue model = root["model"];
  if (!model.isObject()) throw BpeTokenizerError::missingField("model");
  const std::optional<std::string> type = model["type"].asString();
  if (!type) throw BpeTokenizerError::missingField("model.type");
  if (*type != "BPE") throw BpeTokenizerError::unsupportedTokenizerType(*type);

  const JsonValue vocabValue = model["vocab"];
  if (!vocabValue.isObject()) throw BpeTokenizerError::missingField("model.vocab");
  std::unordered_map<std::string, int> vocab;
  for (const auto& [piece, id] : vocabValue.members()) {
    const std::optional<std::int64_t> number = id.asInt();
    if (!number || *number < INT32_MIN || *number > INT32_MAX) {
      throw BpeTokenizerError::missingField("model.vocab");
    }
    vocab.insert_or_assign(piece, static_cast<int>(*number));
  }

  const JsonValue mergesValue = model["merges"];
  if (!mergesValue.isArray()) throw BpeTokenizerError::missingField("model.merges");
  std::vector<Merge> merges;
  for (const JsonValue& entry : mergesValue.elements()) {
    const std::optional<std::string> text = entry.asString();
    if (!text) throw BpeTokenizerError::missingField("model.merges");
    if (std::optional<Merge> merge = parseMerge(*text)) merges.push_back(std::move(*merge));
  }

  std::unordered_map<std::string, int> addedTokens;
  for (const JsonValue& token : root["added_tokens"].elements()) {
    const std::optional<std::string> content = token["content"].asString();
    const std::optional<std::int64_t> id = token["id"].asInt();
    if (!content || !id || *id < INT32_MIN || *id > INT32_MAX) continue;
    addedTokens.insert_or_assign(*content, static_cast<int>(*id));
  }
  return BpeTokenizer(std::move(vocab), std::move(merges), std::move(addedTokens));
}

int BpeTokenizer::idOf(const std::string& symbol) const {
  if (const auto it = addedTokens_.find(symbol); it != addedTokens_.end()) return it->second;
  if (const auto it = vocab_.find(symbol); it != vocab_.end()) return it->second;
  if (const auto it = addedTokens_.find("<unk>"); it != addedTokens_.end()) return it->second;
  if (const auto it = vocab_.find("<unk>"); it != vocab_.end()) return it->second;
  return 0;
}

std::vector<int> BpeTokenizer::encode(std::string_view text, bool addPrefixSpace) const {
  const std::string normalized = nfkc(platform::text::lowercased(text));
  std::string marked = addPrefixSpace ? std::string(wordBoundaryMarker) : std::string();
  for (char c : normalized) {
    if (c == ' ') {
      marked += wordBoundaryMarker;
    } else {
      marked += c;
    }
  }
  std::vector<std::string> symbols;
  for (std::string_view grapheme : platform::text::graphemes(marked)) {
    symbols.emplace_back(grapheme);
  }

  const auto rankOf = [this](const std::string& left,
                             const std::string& right) -> std::optional<std::int64_t> {
    const auto it = rankOfPair_.find(pairKey(left, right));
    if (it == rankOfPair_.end()) return std::nullopt;
    return it->second;
  };
  const auto join = [](const std::string& left, const std::string& right) {
    return nfc(left + right);
  };
  symbols = platform::text::mergeBytePairs(std::move(symbols), rankOf, join,
                                           platform::text::BpeMergeScope::everyOccurrence);

  std::vector<int> ids;
  ids.reserve(symbols.size());
  for (const std::string& symbol : symbols) ids.push_back(idOf(symbol));
  return ids;
}

}  // namespace corvane
