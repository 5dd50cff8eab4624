#include "engine/tts/frontend/sentence_piece_tokenizer.h"

#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>

#include "platform/text/characters.h"
#include "platform/text/icu_strings.h"
#include "platform/text/utf8.h"

namespace corvane {

namespace {

constexpr std::string_view wordBoundaryMark = "\xE2\x96\x81";  // U+2581

const icu::Normalizer2& pieceComposition() {
  UErrorCode status = U_ZERO_ERROR;
  return *icu::Normalizer2::getNFCInstance(status);
}

bool isComposed(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) return true;
  UErrorCode status = U_ZERO_ERROR;
  return pieceComposition().quickCheck(platform::text::toUnicode(text), status) == UNORM_YES &&
         U_SUCCESS(status);
}

std::string composedPiece(std::string_view text) {
  return isComposed(text) ? std::string(text) : platform::text::precomposed(text);
}

int scalarCount(std::string_view text) {
  const auto length = static_cast<int32_t>(text.size());
  int count = 0;
  for (int32_t index = 0; index < length; ++count) U8_FWD_1(text.data(), index, length);
  return count;
}

}  // namespace

SentencePieceTokenizer::SentencePieceTokenizer(std::string_view data)
    : pieces_(SentencePieceProto::parsePieces(data)) {
  byteToId_.fill(-1);
  float lowest = 0;
  for (std::size_t index = 0; index < pieces_.size(); ++index) {
    const SentencePieceProto::Piece& piece = pieces_[index];
    pieceToId_[composedPiece(piece.piece)] = static_cast<int>(index);
    maxPieceLength_ = std::max(maxPieceLength_, scalarCount(piece.piece));
    lowest = std::min(lowest, piece.score);
  }
  unknownScore_ = lowest - 10;
  for (int byte = 0; byte < 256; ++byte) {
    char name[8];
    std::snprintf(name, sizeof name, "<0x%02X>", byte);
    if (const auto id = pieceId(name)) byteToId_[static_cast<std::size_t>(byte)] = *id;
  }
  buildTrie();
}

std::optional<int> SentencePieceTokenizer::pieceId(std::string_view piece) const {
  const auto found = pieceToId_.find(composedPiece(piece));
  if (found == pieceToId_.end()) return std::nullopt;
  return found->second;
}

std::optional<int> SentencePieceTokenizer::byteId(std::uint8_t byte) const {
  const int id = byteToId_[byte];
  if (id < 0) return std::nullopt;
  return id;
}

// A byte trie of the composed piece texts, flattened so that a walk touches two small arrays.
void SentencePieceTokenizer::buildTrie() {
  struct BuildNode {
    int id = -1;
    std::map<std::uint8_t, std::size_t> children;
  };
  std::vector<BuildNode> building(1);
  for (const auto& [text, id] : pieceToId_) {
    std::size_t node = 0;
    for (const char c : text) {
      const auto byte = static_cast<std::uint8_t>(c);
      auto found = building[node].children.find(byte);
      if (found == building[node].children.end()) {
        building.emplace_back();
        found = building[node].children.emplace(byte, building.size() - 1).first;
      }
      node = found->second;
    }
    building[node].id = id;
  }
  trieNodes_.resize(building.size());
  for (std::size_t node = 0; node < building.size(); ++node) {
    trieNodes_[node].id = building[node].id;
    trieNodes_[node].firstEdge = static_cast<std::uint32_t>(trieEdges_.size());
    trieNodes_[node].edgeCount = static_cast<std::uint32_t>(building[node].children.size());
    for (const auto& [byte, next] : building[node].children) {
      trieEdges_.push_back({byte, static_cast<std::uint32_t>(next)});
    }
  }
}

std::optional<std::uint32_t> SentencePieceTokenizer::child(std::uint32_t node,
                                                           std::uint8_t byte) const {
  const TrieNode& parent = trieNodes_[node];
  const auto first = trieEdges_.begin() + parent.firstEdge;
  const auto last = first + parent.edgeCount;
  const auto found =
      std::lower_bound(first, last, byte,
                       [](const TrieEdge& edge, std::uint8_t value) { return edge.byte < value; });
  if (found == last || found->byte != byte) return std::nullopt;
  return found->child;
}

std::vector<int> SentencePieceTokenizer::encodeText(std::string_view text) const {
  if (text.empty()) return {};
  std::string marked(wordBoundaryMark);
  for (const char c : text) {
    if (c == ' ') {
      marked += wordBoundaryMark;
    } else {
      marked += c;
    }
  }
  return encode(marked);
}

std::vector<int> SentencePieceTokenizer::encode(std::string_view input) const {
  const std::string text = platform::text::utf8Lossy(input);
  std::vector<char32_t> scalars;
  std::vector<std::size_t> offsets;
  {
    const auto length = static_cast<int32_t>(text.size());
    int32_t index = 0;
    while (index < length) {
      offsets.push_back(static_cast<std::size_t>(index));
      UChar32 scalar = 0;
      U8_NEXT(text.data(), index, length, scalar);
      scalars.push_back(static_cast<char32_t>(scalar));
    }
    offsets.push_back(text.size());
  }
  const std::size_t count = scalars.size();
  if (count == 0) return {};

  // Composed text can walk the trie of composed pieces byte by byte; any other text composes
  // each candidate before looking it up.
  const bool composed = isComposed(text);
  std::vector<float> best(count + 1, -std::numeric_limits<float>::infinity());
  std::vector<int> backIds(count + 1, 0);
  std::vector<int> backStarts(count + 1, 0);
  best[0] = 0;
  // A piece's total is compared before it is rounded to single precision, as sentencepiece's
  // own encoder does: a total that rounds to the stored best still wins when it is greater.
  const auto consider = [&](std::size_t end, int id, double score, std::size_t start) {
    if (score > static_cast<double>(best[end])) {
      best[end] = static_cast<float>(score);
      backIds[end] = id;
      backStarts[end] = static_cast<int>(start);
    }
  };
  const auto longest = static_cast<std::size_t>(maxPieceLength_);
  for (std::size_t start = 0; start < count; ++start) {
    bool hasSingleScalarPiece = false;
    const std::size_t lastEnd = std::min(count, start + longest);
    if (composed) {
      std::uint32_t node = 0;
      std::size_t end = start + 1;
      for (std::size_t byte = offsets[start]; byte < offsets[lastEnd]; ++byte) {
        const auto next = child(node, static_cast<std::uint8_t>(text[byte]));
        if (!next) break;
        node = *next;
        if (byte + 1 != offsets[end]) continue;
        if (const int id = trieNodes_[node].id; id >= 0) {
          hasSingleScalarPiece = hasSingleScalarPiece || end == start + 1;
          consider(end, id,
                   static_cast<double>(pieces_[static_cast<std::size_t>(id)].score) + best[start],
                   start);
        }
        ++end;
      }
    } else {
      for (std::size_t end = start + 1; end <= lastEnd; ++end) {
        const auto found = pieceToId_.find(composedPiece(
            std::string_view(text).substr(offsets[start], offsets[end] - offsets[start])));
        if (found == pieceToId_.end()) continue;
        hasSingleScalarPiece = hasSingleScalarPiece || end == start + 1;
        consider(end, found->second,
                 static_cast<double>(pieces_[static_cast<std::size_t>(found->second)].score) +
                     best[start],
                 start);
      }
    }
    if (!hasSingleScalarPiece) consider(start + 1, -1, best[start] + unknownScore_, start);
  }

  std::vector<int> ids;
  appendPath(backIds, backStarts, scalars, ids);
  return ids;
}

void SentencePieceTokenizer::appendPath(const std::vector<int>& backIds,
                                        const std::vector<int>& backStarts,
                                        const std::vector<char32_t>& scalars,
                                        std::vector<int>& ids) const {
  std::vector<std::size_t> steps;
  for (std::size_t position = scalars.size(); position > 0;) {
    steps.push_back(position);
    position = static_cast<std::size_t>(backStarts[position]);
  }
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const int id = backIds[*step];
    if (id >= 0) {
      ids.push_back(id);
    } else {
      const auto fallback = byteFallbackIds(scalars[static_cast<std::size_t>(backStarts[*step])]);
      ids.insert(ids.end(), fallback.begin(), fallback.end());
    }
  }
}

std::vector<int> SentencePieceTokenizer::byteFallbackIds(char32_t scalar) const {
  std::string bytes;
  platform::text::appendUtf8(bytes, scalar);
  std::vector<int> ids;
  for (const char c : bytes) {
    const int id = byteToId_[static_cast<std::uint8_t>(c)];
    if (id < 0) return {};
    ids.push_back(id);
  }
  return ids;
}

}  // namespace corvane
