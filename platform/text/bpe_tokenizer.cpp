#include "platform/text/bpe_tokenizer.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>
#include <unordered_map>

#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/text/bpe_merge.h"
#include "platform/text/regex.h"
#include "platform/text/utf8.h"

namespace platform::text {

namespace {

using json::JsonValue;

// The split pattern of the byte-level pre-tokenizer: contractions, letters, digits, other
// symbols, each with at most one leading space, and runs of white space.
constexpr std::string_view kByteLevelSplitPattern =
    R"('s|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+)";

[[noreturn]] void throwInvalidTokenizer(const std::string& what) {
  throw TokenizerError(TokenizerErrorKind::invalid, "The tokenizer file is not valid: " + what);
}

[[noreturn]] void throwUnsupportedTokenizer(const std::string& what) {
  throw TokenizerError(TokenizerErrorKind::unsupported,
                       "The tokenizer file uses what this reader does not support: " + what);
}

// Every byte stands for one printable character: the printable Latin-1 bytes for themselves,
// the others for the characters from U+0100 on, in byte order.
std::array<char32_t, 256> byteLevelCharacters() {
  std::array<char32_t, 256> characters{};
  char32_t next = 256;
  for (int byte = 0; byte < 256; ++byte) {
    const bool printable =
        (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || (byte >= 174 && byte <= 255);
    characters[byte] = printable ? static_cast<char32_t>(byte) : next++;
  }
  return characters;
}

// The scalar values of a token of the vocabulary; false where it is no UTF-8.
bool decodeScalars(std::string_view text, std::vector<char32_t>& scalars) {
  scalars.clear();
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character character = utf8CharacterAt(text, at);
    if (!character.wellFormed) return false;
    scalars.push_back(character.scalar);
    at += character.length;
  }
  return true;
}

std::int64_t readTokenId(const JsonValue& value, const std::string& where) {
  const auto id = value.asInt();
  if (!id || *id < 0 || *id > BpeTokenizer::kMaxId)
    throwInvalidTokenizer(where + " is not a token id");
  return *id;
}

std::string readTokenText(const JsonValue& value, const std::string& where) {
  auto text = value.asString();
  if (!text || text->empty() || text->size() > BpeTokenizer::kMaxTokenBytes) {
    throwInvalidTokenizer(where + " is not a token");
  }
  return std::move(*text);
}

bool readFlag(const JsonValue& object, std::string_view key, bool fallback) {
  const JsonValue value = object[key];
  if (value.isAbsent() || value.isNull()) return fallback;
  const auto flag = value.asBool();
  if (!flag) throwInvalidTokenizer(std::string(key) + " is not true or false");
  return *flag;
}

std::string typeOf(const JsonValue& object) { return object["type"].asString().value_or(""); }

bool isAbsentOrNull(const JsonValue& value) { return value.isAbsent() || value.isNull(); }

std::uint64_t mergeKey(std::int64_t left, std::int64_t right) {
  return (static_cast<std::uint64_t>(left) << 32) | static_cast<std::uint64_t>(right);
}

}  // namespace

struct BpeTokenizer::Model {
  struct Merge {
    std::uint32_t rank;
    std::int64_t merged;
  };
  // One step of the post-processing template: the encoded text, or fixed ids.
  struct TemplateStep {
    bool isSequence = false;
    std::vector<std::int64_t> ids;
  };
  // Added tokens as a byte trie, for the leftmost-longest match at each position.
  struct TrieNode {
    std::unordered_map<unsigned char, std::uint32_t> next;
    std::optional<std::int64_t> id;
  };

  std::unordered_map<std::string, std::int64_t> vocabulary;
  std::unordered_map<std::int64_t, std::string> tokenOfId;
  std::unordered_map<std::uint64_t, Merge> merges;
  std::unordered_map<std::string, std::int64_t> addedIdOfContent;
  std::unordered_map<std::int64_t, std::string> addedContentOfId;
  std::vector<TrieNode> addedTrie{TrieNode{}};
  std::vector<TemplateStep> singleTemplate;
  std::optional<std::int64_t> unknownId;
  bool fuseUnknown = false;
  bool ignoreMerges = false;
  bool addPrefixSpace = false;
  std::unique_ptr<Regex> split;
  std::array<std::optional<std::int64_t>, 256> byteIds{};
  std::unordered_map<char32_t, unsigned char> byteOfCharacter;
  std::size_t distinctIds = 0;

  void readModel(const JsonValue& model);
  void readAddedTokens(const JsonValue& added);
  void readPreTokenizer(const JsonValue& preTokenizer);
  void readPostProcessor(const JsonValue& postProcessor);
  void readDecoder(const JsonValue& decoder);

  void encodePiece(std::string_view piece, std::vector<std::int64_t>& ids) const;
  void encodeText(std::string_view text, std::vector<std::int64_t>& ids) const;
  std::string decodeTokens(const std::vector<const std::string*>& tokens) const;
};

void BpeTokenizer::Model::readModel(const JsonValue& model) {
  if (!model.isObject()) throwInvalidTokenizer("model is not an object");
  if (typeOf(model) != "BPE") throwUnsupportedTokenizer("the model type " + typeOf(model));
  if (!isAbsentOrNull(model["dropout"])) throwUnsupportedTokenizer("BPE dropout");
  if (readFlag(model, "byte_fallback", false)) throwUnsupportedTokenizer("byte fallback");
  for (const char* affix : {"continuing_subword_prefix", "end_of_word_suffix"}) {
    const JsonValue value = model[affix];
    if (!isAbsentOrNull(value) && value.asString() != std::string()) {
      throwUnsupportedTokenizer(affix);
    }
  }
  fuseUnknown = readFlag(model, "fuse_unk", false);
  ignoreMerges = readFlag(model, "ignore_merges", false);

  const JsonValue vocab = model["vocab"];
  if (!vocab.isObject()) throwInvalidTokenizer("the vocabulary is not an object");
  if (vocab.size() > kMaxVocabularyEntries) throwInvalidTokenizer("the vocabulary is too large");
  for (auto& [token, value] : vocab.members()) {
    if (token.empty() || token.size() > kMaxTokenBytes) {
      throwInvalidTokenizer("a vocabulary entry is not a token");
    }
    const std::int64_t id = readTokenId(value, "the id of a vocabulary entry");
    tokenOfId[id] = token;
    vocabulary[token] = id;
  }

  const JsonValue unknown = model["unk_token"];
  if (!isAbsentOrNull(unknown)) {
    const std::string text = readTokenText(unknown, "unk_token");
    if (const auto found = vocabulary.find(text); found != vocabulary.end()) {
      unknownId = found->second;
    }
  }

  const JsonValue mergeList = model["merges"];
  if (!mergeList.isArray()) throwInvalidTokenizer("the merges are not a list");
  if (mergeList.size() > kMaxMerges) throwInvalidTokenizer("there are too many merges");
  std::uint32_t rank = 0;
  for (const JsonValue& merge : mergeList.elements()) {
    std::string left;
    std::string right;
    if (merge.isString()) {
      const std::string line = *merge.asString();
      const auto space = line.find(' ');
      if (space == std::string::npos || line.find(' ', space + 1) != std::string::npos) {
        throwInvalidTokenizer("a merge is not two tokens");
      }
      left = line.substr(0, space);
      right = line.substr(space + 1);
    } else if (merge.isArray() && merge.size() == 2) {
      left = readTokenText(merge[std::size_t{0}], "a merge");
      right = readTokenText(merge[std::size_t{1}], "a merge");
    } else {
      throwInvalidTokenizer("a merge is not two tokens");
    }
    const auto leftId = vocabulary.find(left);
    const auto rightId = vocabulary.find(right);
    const auto mergedId = vocabulary.find(left + right);
    if (leftId == vocabulary.end() || rightId == vocabulary.end() || mergedId == vocabulary.end()) {
      throwInvalidTokenizer("a merge names a token outside the vocabulary");
    }
    merges.insert_or_assign(mergeKey(leftId->second, rightId->second),
                            Merge{rank++, mergedId->second});
  }
}

void BpeTokenizer::Model::readAddedTokens(const JsonValue& added) {
  if (isAbsentOrNull(added)) return;
  if (!added.isArray()) throwInvalidTokenizer("added_tokens is not a list");
  if (added.size() > kMaxAddedTokens) throwInvalidTokenizer("there are too many added tokens");
  for (const JsonValue& token : added.elements()) {
    if (!token.isObject()) throwInvalidTokenizer("an added token is not an object");
    const std::int64_t id = readTokenId(token["id"], "the id of an added token");
    std::string content = readTokenText(token["content"], "the content of an added token");
    for (const char* option : {"single_word", "lstrip", "rstrip"}) {
      if (readFlag(token, option, false))
        throwUnsupportedTokenizer(std::string("added tokens with ") + option);
    }
    std::uint32_t node = 0;
    for (const char byte : content) {
      const auto key = static_cast<unsigned char>(byte);
      const auto edge = addedTrie[node].next.find(key);
      if (edge != addedTrie[node].next.end()) {
        node = edge->second;
      } else {
        const auto child = static_cast<std::uint32_t>(addedTrie.size());
        addedTrie[node].next.emplace(key, child);
        addedTrie.emplace_back();
        node = child;
      }
    }
    addedTrie[node].id = id;
    addedContentOfId[id] = content;
    addedIdOfContent[std::move(content)] = id;
  }
}

void BpeTokenizer::Model::readPreTokenizer(const JsonValue& preTokenizer) {
  if (!preTokenizer.isObject() || typeOf(preTokenizer) != "ByteLevel") {
    throwUnsupportedTokenizer("a pre-tokenizer other than ByteLevel");
  }
  addPrefixSpace = readFlag(preTokenizer, "add_prefix_space", true);
  if (readFlag(preTokenizer, "use_regex", true)) {
    split = std::make_unique<Regex>(kByteLevelSplitPattern);
  }
}

void BpeTokenizer::Model::readPostProcessor(const JsonValue& postProcessor) {
  if (isAbsentOrNull(postProcessor)) return;
  const std::string type = typeOf(postProcessor);
  if (type == "ByteLevel") return;
  if (type != "TemplateProcessing") throwUnsupportedTokenizer("the post-processor " + type);
  const JsonValue specials = postProcessor["special_tokens"];
  const JsonValue single = postProcessor["single"];
  if (!single.isArray()) throwInvalidTokenizer("the template has no single form");
  for (const JsonValue& item : single.elements()) {
    TemplateStep step;
    if (const JsonValue sequence = item["Sequence"]; sequence.isObject()) {
      if (sequence["id"].asString() != "A") throwInvalidTokenizer("the single template reads B");
      step.isSequence = true;
    } else if (const JsonValue special = item["SpecialToken"]; special.isObject()) {
      const auto name = special["id"].asString();
      const JsonValue entry = name ? specials[*name] : JsonValue();
      const JsonValue ids = entry["ids"];
      if (!ids.isArray() || ids.size() > kMaxAddedTokens) {
        throwInvalidTokenizer("the template names an undefined special token");
      }
      for (const JsonValue& id : ids.elements()) {
        step.ids.push_back(readTokenId(id, "a template id"));
      }
    } else {
      throwInvalidTokenizer("a template step is neither a sequence nor a special token");
    }
    singleTemplate.push_back(std::move(step));
  }
}

void BpeTokenizer::Model::readDecoder(const JsonValue& decoder) {
  if (!decoder.isObject() || typeOf(decoder) != "ByteLevel") {
    throwUnsupportedTokenizer("a decoder other than ByteLevel");
  }
}

// Byte-level BPE of one piece: its bytes as characters, then the lowest-ranked merge of two
// neighbours again and again.
void BpeTokenizer::Model::encodePiece(std::string_view piece,
                                      std::vector<std::int64_t>& ids) const {
  if (ignoreMerges) {
    static const std::array<char32_t, 256> characters = byteLevelCharacters();
    std::string whole;
    for (const char byte : piece) appendUtf8(whole, characters[static_cast<unsigned char>(byte)]);
    if (const auto found = vocabulary.find(whole); found != vocabulary.end()) {
      ids.push_back(found->second);
      return;
    }
  }
  std::vector<std::int64_t> symbols;
  symbols.reserve(piece.size());
  for (const char byte : piece) {
    const auto id = byteIds[static_cast<unsigned char>(byte)];
    if (!id && !unknownId) continue;
    if (!id && fuseUnknown && !symbols.empty() && symbols.back() == *unknownId) continue;
    symbols.push_back(id ? *id : *unknownId);
  }
  const auto rankOf = [this](std::int64_t left, std::int64_t right) -> std::optional<std::int64_t> {
    const auto merge = merges.find(mergeKey(left, right));
    if (merge == merges.end()) return std::nullopt;
    return merge->second.rank;
  };
  const auto join = [this](std::int64_t left, std::int64_t right) {
    return merges.at(mergeKey(left, right)).merged;
  };
  for (const std::int64_t id : mergeBytePairs(std::move(symbols), rankOf, join)) ids.push_back(id);
}

void BpeTokenizer::Model::encodeText(std::string_view text, std::vector<std::int64_t>& ids) const {
  if (text.empty()) return;
  std::string prefixed;
  if (addPrefixSpace && text.front() != ' ') {
    prefixed = " ";
    prefixed.append(text);
    text = prefixed;
  }
  if (!split) {
    encodePiece(text, ids);
    return;
  }
  std::size_t covered = 0;
  for (const RegexMatch& match : split->matches(text)) {
    const TextRange range = match.range();
    if (range.location > covered) encodePiece(text.substr(covered, range.location - covered), ids);
    encodePiece(text.substr(range.location, range.length), ids);
    covered = range.end();
  }
  if (covered < text.size()) encodePiece(text.substr(covered), ids);
}

std::string BpeTokenizer::Model::decodeTokens(const std::vector<const std::string*>& tokens) const {
  std::string bytes;
  std::vector<char32_t> scalars;
  for (const std::string* token : tokens) {
    bool mapped = decodeScalars(*token, scalars);
    const std::size_t start = bytes.size();
    for (std::size_t i = 0; mapped && i < scalars.size(); ++i) {
      const auto byte = byteOfCharacter.find(scalars[i]);
      if (byte == byteOfCharacter.end()) {
        mapped = false;
      } else {
        bytes.push_back(static_cast<char>(byte->second));
      }
    }
    // A token with a character outside the byte map stands for its own text.
    if (!mapped) {
      bytes.resize(start);
      bytes.append(*token);
    }
  }
  return utf8Lossy(bytes);
}

BpeTokenizer::BpeTokenizer(std::unique_ptr<Model> model) : model_(std::move(model)) {}
BpeTokenizer::~BpeTokenizer() = default;

std::unique_ptr<BpeTokenizer> BpeTokenizer::fromJson(std::string_view tokenizerJson) {
  if (tokenizerJson.size() > kMaxFileBytes) throwInvalidTokenizer("the file is too large");
  std::optional<json::JsonDocument> document;
  try {
    document.emplace(json::JsonDocument::parse(tokenizerJson));
  } catch (const json::JsonError& error) {
    throwInvalidTokenizer(error.what());
  }
  const JsonValue root = document->root();
  if (!root.isObject()) throwInvalidTokenizer("the file is not a JSON object");
  if (!isAbsentOrNull(root["normalizer"])) throwUnsupportedTokenizer("a normalizer");
  if (!isAbsentOrNull(root["truncation"])) throwUnsupportedTokenizer("truncation");
  if (!isAbsentOrNull(root["padding"])) throwUnsupportedTokenizer("padding");

  auto model = std::make_unique<Model>();
  model->readModel(root["model"]);
  model->readAddedTokens(root["added_tokens"]);
  model->readPreTokenizer(root["pre_tokenizer"]);
  model->readPostProcessor(root["post_processor"]);
  model->readDecoder(root["decoder"]);

  for (const Model::TemplateStep& step : model->singleTemplate) {
    for (const std::int64_t id : step.ids) {
      if (!model->tokenOfId.contains(id) && !model->addedContentOfId.contains(id)) {
        throwInvalidTokenizer("the template adds an id that is no token");
      }
    }
  }

  const auto characters = byteLevelCharacters();
  for (int byte = 0; byte < 256; ++byte) {
    model->byteOfCharacter.emplace(characters[byte], static_cast<unsigned char>(byte));
    std::string text;
    appendUtf8(text, characters[byte]);
    if (const auto found = model->vocabulary.find(text); found != model->vocabulary.end()) {
      model->byteIds[byte] = found->second;
    }
  }
  std::size_t distinct = model->tokenOfId.size();
  for (const auto& [id, content] : model->addedContentOfId) {
    if (!model->tokenOfId.contains(id)) ++distinct;
  }
  model->distinctIds = distinct;
  return std::unique_ptr<BpeTokenizer>(new BpeTokenizer(std::move(model)));
}

std::unique_ptr<BpeTokenizer> BpeTokenizer::fromFolder(const std::string& folder) {
  const std::filesystem::path path = std::filesystem::path(folder) / "tokenizer.json";
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) {
    throw TokenizerError(TokenizerErrorKind::unreadable, "The tokenizer file " + path.string() +
                                                             " cannot be read: " + error.message());
  }
  if (size > kMaxFileBytes) {
    throw TokenizerError(TokenizerErrorKind::unreadable,
                         "The tokenizer file " + path.string() + " is too large.");
  }
  const auto text = files::readWholeFile(path, error);
  if (!text) {
    throw TokenizerError(TokenizerErrorKind::unreadable, "The tokenizer file " + path.string() +
                                                             " cannot be read: " + error.message());
  }
  return fromJson(*text);
}

std::vector<std::int64_t> BpeTokenizer::encode(std::string_view input) const {
  const std::string text = utf8Lossy(input);
  std::vector<std::int64_t> encoded;
  const auto& trie = model_->addedTrie;
  std::size_t segmentStart = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::uint32_t node = 0;
    std::optional<std::int64_t> matchId;
    std::size_t matchEnd = at;
    for (std::size_t i = at; i < text.size(); ++i) {
      const auto edge = trie[node].next.find(static_cast<unsigned char>(text[i]));
      if (edge == trie[node].next.end()) break;
      node = edge->second;
      if (trie[node].id) {
        matchId = trie[node].id;
        matchEnd = i + 1;
      }
    }
    if (!matchId) {
      ++at;
      continue;
    }
    model_->encodeText(std::string_view(text).substr(segmentStart, at - segmentStart), encoded);
    encoded.push_back(*matchId);
    at = matchEnd;
    segmentStart = at;
  }
  model_->encodeText(std::string_view(text).substr(segmentStart), encoded);

  if (model_->singleTemplate.empty()) return encoded;
  std::vector<std::int64_t> processed;
  for (const Model::TemplateStep& step : model_->singleTemplate) {
    if (step.isSequence) {
      processed.insert(processed.end(), encoded.begin(), encoded.end());
    } else {
      processed.insert(processed.end(), step.ids.begin(), step.ids.end());
    }
  }
  return processed;
}

std::string BpeTokenizer::decode(std::span<const std::int64_t> ids) const {
  std::string text;
  std::vector<const std::string*> run;
  for (const std::int64_t id : ids) {
    if (const auto added = model_->addedContentOfId.find(id);
        added != model_->addedContentOfId.end()) {
      text += model_->decodeTokens(run);
      run.clear();
      text += added->second;
    } else if (const auto token = model_->tokenOfId.find(id); token != model_->tokenOfId.end()) {
      run.push_back(&token->second);
    }
  }
  text += model_->decodeTokens(run);
  return text;
}

std::optional<std::int64_t> BpeTokenizer::tokenToId(std::string_view token) const {
  const std::string key(token);
  if (const auto added = model_->addedIdOfContent.find(key);
      added != model_->addedIdOfContent.end()) {
    return added->second;
  }
  if (const auto found = model_->vocabulary.find(key); found != model_->vocabulary.end()) {
    return found->second;
  }
  return std::nullopt;
}

std::optional<std::string> BpeTokenizer::idToToken(std::int64_t id) const {
  if (const auto added = model_->addedContentOfId.find(id);
      added != model_->addedContentOfId.end()) {
    return added->second;
  }
  if (const auto found = model_->tokenOfId.find(id); found != model_->tokenOfId.end()) {
    return found->second;
  }
  return std::nullopt;
}

std::size_t BpeTokenizer::vocabularySize() const { return model_->distinctIds; }

}  // namespace platform::text
