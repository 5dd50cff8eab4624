#include "engine/tts/frontend/mandarin_jieba_hmm.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/files/read_file.h"
#include "platform/text/characters.h"
#include "platform/text/number_text.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

constexpr double unknownEmission = -3.14e38;
constexpr std::size_t emitRecordSize = 20;

float littleFloat(const std::uint8_t* bytes) {
  const std::uint32_t bits = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                             (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
  return std::bit_cast<float>(bits);
}

std::uint32_t littleUnsigned(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
         (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

void appendLittle(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendFloat(std::vector<std::uint8_t>& bytes, double value) {
  appendLittle(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

std::vector<std::uint8_t> readTableFile(const std::filesystem::path& file) {
  std::error_code error;
  const auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes) throw std::filesystem::filesystem_error("The table could not be read", file, error);
  return {bytes->begin(), bytes->end()};
}

// Predecessors allowed for each state, in the order that breaks ties.
constexpr std::array<std::array<int, 2>, 4> allowedPredecessors{{{2, 3}, {1, 0}, {0, 1}, {3, 2}}};

}  // namespace

std::optional<JiebaHmmState> jiebaHmmStateFromRawValue(int rawValue) {
  if (rawValue < 0 || rawValue > 3) return std::nullopt;
  return static_cast<JiebaHmmState>(rawValue);
}

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::truncated(
    const std::string& payload) {
  return {LoadErrorKind::truncated, "Jieba HMM table " + payload + " is truncated"};
}

MandarinJiebaHmmTables::LoadError MandarinJiebaHmmTables::LoadError::wrongSize(
    const std::string& name, std::int64_t expected, std::int64_t actual) {
  return {LoadErrorKind::wrongSize, "Jieba HMM table " + name + " has size " +
                                        platform::text::integerText(actual) + " bytes, expected " +
                                        platform::text::integerText(expected)};
}

MandarinJiebaHmmTables MandarinJiebaHmmTables::parse(std::span<const std::uint8_t> start,
                                                     std::span<const std::uint8_t> trans,
                                                     std::span<const std::uint8_t> emit) {
  if (start.size() != 16) {
    throw LoadError::wrongSize("start", 16, static_cast<std::int64_t>(start.size()));
  }
  if (trans.size() != 64) {
    throw LoadError::wrongSize("trans", 64, static_cast<std::int64_t>(trans.size()));
  }
  if (emit.size() % emitRecordSize != 0) {
    throw LoadError::truncated("emit (size not a multiple of 20)");
  }
  MandarinJiebaHmmTables tables;
  for (std::size_t s = 0; s < 4; ++s) tables.start[s] = littleFloat(start.data() + 4 * s);
  for (std::size_t from = 0; from < 4; ++from) {
    for (std::size_t to = 0; to < 4; ++to) {
      tables.trans[from][to] = littleFloat(trans.data() + 4 * (4 * from + to));
    }
  }
  for (std::size_t at = 0; at < emit.size(); at += emitRecordSize) {
    const std::uint32_t codePoint = littleUnsigned(emit.data() + at);
    if (codePoint >= 0x110000 || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      char hex[16];
      const auto end = std::to_chars(hex, hex + sizeof hex, codePoint, 16).ptr;
      std::string upper(hex, end);
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      throw LoadError::truncated("emit codepoint U+" + upper);
    }
    std::array<double, 4> scores{};
    for (std::size_t s = 0; s < 4; ++s) scores[s] = littleFloat(emit.data() + at + 4 + 4 * s);
    tables.emit[platform::text::utf8(std::u32string(1, static_cast<char32_t>(codePoint)))] = scores;
  }
  return tables;
}

MandarinJiebaHmmTables MandarinJiebaHmmTables::load(const std::filesystem::path& folder) {
  const auto start = readTableFile(folder / "jieba_hmm_start.bin");
  const auto trans = readTableFile(folder / "jieba_hmm_trans.bin");
  const auto emitBytes = readTableFile(folder / "jieba_hmm_emit.bin");
  return parse(start, trans, emitBytes);
}

MandarinJiebaHmmTables::Serialized MandarinJiebaHmmTables::serialize() const {
  Serialized bytes;
  for (const double value : start) appendFloat(bytes.start, value);
  for (const auto& row : trans) {
    for (const double value : row) appendFloat(bytes.trans, value);
  }
  std::map<std::uint32_t, const std::array<double, 4>*> ordered;
  for (const auto& [character, scores] : emit) {
    const std::u32string scalars = platform::text::utf32(character);
    if (!scalars.empty()) ordered[static_cast<std::uint32_t>(scalars.front())] = &scores;
  }
  for (const auto& [codePoint, scores] : ordered) {
    appendLittle(bytes.emit, codePoint);
    for (const double value : *scores) appendFloat(bytes.emit, value);
  }
  return bytes;
}

std::vector<std::string> MandarinJiebaHmm::cut(std::string_view text) const {
  return cut(platform::text::graphemes(text));
}

std::vector<std::string> MandarinJiebaHmm::cut(std::span<const std::string_view> characters) const {
  const std::size_t n = characters.size();
  if (n == 0) return {};
  if (n == 1) return {std::string(characters.front())};
  constexpr double minusInfinity = -std::numeric_limits<double>::infinity();
  const std::array<double, 4> unknown{unknownEmission, unknownEmission, unknownEmission,
                                      unknownEmission};
  const auto emission = [&](std::size_t t) -> const std::array<double, 4>& {
    // Keys are one composed scalar; a character written decomposed still finds its key.
    const auto found = tables_.emit.find(platform::text::precomposed(characters[t]));
    return found == tables_.emit.end() ? unknown : found->second;
  };
  std::vector<std::array<double, 4>> score(n);
  std::vector<std::array<int, 4>> back(n);
  const auto& first = emission(0);
  for (int s = 0; s < 4; ++s) {
    const bool opens =
        s == static_cast<int>(JiebaHmmState::begin) || s == static_cast<int>(JiebaHmmState::single);
    score[0][static_cast<std::size_t>(s)] =
        opens ? tables_.start[static_cast<std::size_t>(s)] + first[static_cast<std::size_t>(s)]
              : minusInfinity;
    back[0][static_cast<std::size_t>(s)] = s;
  }
  for (std::size_t t = 1; t < n; ++t) {
    const auto& e = emission(t);
    for (std::size_t s = 0; s < 4; ++s) {
      const auto& predecessors = allowedPredecessors[s];
      double best = minusInfinity;
      int from = predecessors[0];
      for (const int p : predecessors) {
        const double candidate = score[t - 1][static_cast<std::size_t>(p)] +
                                 tables_.trans[static_cast<std::size_t>(p)][s] + e[s];
        if (candidate > best) {
          best = candidate;
          from = p;
        }
      }
      score[t][s] = best;
      back[t][s] = from;
    }
  }
  std::vector<int> tags(n);
  tags[n - 1] = score[n - 1][2] >= score[n - 1][3] ? 2 : 3;
  for (std::size_t t = n - 1; t > 0; --t) {
    tags[t - 1] = back[t][static_cast<std::size_t>(tags[t])];
  }
  std::vector<std::string> words;
  std::size_t wordStart = 0;
  const auto join = [&](std::size_t from, std::size_t to) {
    std::string word;
    for (std::size_t i = from; i <= to; ++i) word += characters[i];
    return word;
  };
  for (std::size_t t = 0; t < n; ++t) {
    if (tags[t] == static_cast<int>(JiebaHmmState::end) ||
        tags[t] == static_cast<int>(JiebaHmmState::single)) {
      words.push_back(join(wordStart, t));
      wordStart = t + 1;
    }
  }
  if (wordStart < n) words.push_back(join(wordStart, n - 1));
  return words;
}

}  // namespace corvane
