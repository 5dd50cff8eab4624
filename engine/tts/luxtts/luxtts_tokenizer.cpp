#include "engine/tts/luxtts/luxtts_tokenizer.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "engine/foundation/app_logger.h"
#include "engine/tts/luxtts/luxtts_error.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

const AppLogger& luxTtsTokenizerLogger() {
  static const AppLogger logger("LuxTtsTokenizer");
  return logger;
}

// An optional sign, then one or more ASCII digits and nothing else; the value must fit the
// encoder's 32-bit input.
bool parseTokenId(std::string_view text, LuxTtsTokenId& id, bool& outOfRange) {
  outOfRange = false;
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  std::int64_t magnitude = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (error == std::errc::result_out_of_range || end != digits.data() + digits.size() ||
      value < INT32_MIN || value > INT32_MAX) {
    outOfRange = true;
    return false;
  }
  id = static_cast<LuxTtsTokenId>(value);
  return true;
}

}  // namespace

LuxTtsTokenizer::LuxTtsTokenizer(const std::filesystem::path& tokensFile) {
  std::ifstream stream(tokensFile, std::ios::binary);
  std::string contents;
  if (stream) {
    contents.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  if (!stream && !stream.eof()) {
    throw LuxTtsError::tokenizerFailed("cannot read " + tokensFile.string() + ": " +
                                       std::strerror(errno));
  }
  if (platform::text::utf8Lossy(contents) != contents) {
    throw LuxTtsError::tokenizerFailed("cannot read " + tokensFile.string() +
                                       ": the file is not valid UTF-8");
  }
  *this = parse(contents);
}

LuxTtsTokenizer LuxTtsTokenizer::parse(std::string_view contents) {
  LuxTtsTokenizer tokenizer;
  std::size_t start = 0;
  while (start <= contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string_view::npos) end = contents.size();
    const std::string_view line = contents.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    LuxTtsTokenId id = 0;
    bool outOfRange = false;
    if (tab == std::string_view::npos || !parseTokenId(line.substr(tab + 1), id, outOfRange)) {
      if (outOfRange) {
        throw LuxTtsError::tokenizerFailed("token id out of the 32-bit range in tokens.txt line: " +
                                           std::string(line));
      }
      throw LuxTtsError::tokenizerFailed("malformed tokens.txt line: " + std::string(line));
    }
    std::string symbol(line.substr(0, tab));
    if (tokenizer.tokenToId_.contains(symbol)) {
      throw LuxTtsError::tokenizerFailed("duplicate token: " + symbol);
    }
    tokenizer.tokenToId_.emplace(std::move(symbol), id);
  }
  const auto pad = tokenizer.tokenToId_.find("_");
  if (pad == tokenizer.tokenToId_.end()) {
    throw LuxTtsError::tokenizerFailed("tokens.txt has no pad token '_'");
  }
  tokenizer.padId_ = pad->second;
  return tokenizer;
}

std::vector<LuxTtsTokenId> LuxTtsTokenizer::tokenIds(std::string_view phonemes) const {
  std::vector<LuxTtsTokenId> ids;
  std::set<std::string> missing;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(phonemes.data());
  const auto length = static_cast<std::int32_t>(phonemes.size());
  std::int32_t offset = 0;
  std::string symbol;
  while (offset < length) {
    const std::int32_t begin = offset;
    UChar32 scalar = 0;
    U8_NEXT(bytes, offset, length, scalar);
    symbol.assign(
        phonemes.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(offset - begin)));
    const auto found = tokenToId_.find(symbol);
    if (found != tokenToId_.end()) {
      ids.push_back(found->second);
    } else {
      missing.insert(symbol);
    }
  }
  if (!missing.empty()) {
    std::string message = "Skipped OOV phoneme tokens:";
    for (const std::string& name : missing) message += " " + name;
    luxTtsTokenizerLogger().warning(message);
  }
  return ids;
}

std::vector<LuxTtsTokenId> LuxTtsTokenizer::tokenIds(const std::vector<std::string>& tokens) const {
  std::vector<LuxTtsTokenId> ids;
  for (const std::string& token : tokens) {
    const auto found = tokenToId_.find(token);
    if (found != tokenToId_.end()) ids.push_back(found->second);
  }
  return ids;
}

}  // namespace corvane
