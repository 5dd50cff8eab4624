#include "engine/tts/frontend/japanese_tokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "platform/text/utf8.h"

namespace corvane {
namespace {

struct LatticeNode {
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::int64_t cost = 0;
  int rightID = 0;
  std::int64_t featureOffset = -1;
  bool isUnknown = false;
  int charType = 0;
  std::int32_t previous = -1;
};

// One scalar of the text with what the character table says of it, read once per call.
struct LatticeScalar {
  std::size_t offset = 0;
  std::size_t length = 0;
  CharInfo info;
  bool isWhiteSpace = false;
};

struct LatticeCandidate {
  std::int64_t byteLength = 0;
  int leftID = 0;
  int rightID = 0;
  int cost = 0;
  std::int64_t featureOffset = 0;
  bool isUnknown = false;
};

// A node that ends where a later one may start: its path cost and right context, side by side
// for the inner loop.
struct LatticeEnd {
  std::int64_t cost = 0;
  int rightID = 0;
  std::int32_t node = 0;
};

std::vector<LatticeScalar> latticeScalars(std::string_view text,
                                          const JapaneseMecabDictionary& dictionary) {
  std::vector<LatticeScalar> scalars;
  scalars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t next = 0;
  while (next < length) {
    const std::int32_t offset = next;
    UChar32 value = 0;
    U8_NEXT(bytes, next, length, value);
    const char32_t scalar = value < 0 ? U'\uFFFD' : static_cast<char32_t>(value);
    scalars.push_back({static_cast<std::size_t>(offset), static_cast<std::size_t>(next - offset),
                       dictionary.charInfo(scalar),
                       u_hasBinaryProperty(static_cast<UChar32>(scalar), UCHAR_WHITE_SPACE) != 0});
  }
  return scalars;
}

// The nodes that end at each byte offset, in the order they were added, as chains through one
// shared pool: a list per offset would cost an allocation for almost every byte.
class LatticeEnds {
 public:
  explicit LatticeEnds(std::size_t byteCount)
      : first_(byteCount + 1, -1), last_(byteCount + 1, -1) {}

  bool empty(std::size_t offset) const { return first_[offset] < 0; }

  void add(std::size_t offset, std::int32_t node) {
    const auto link = static_cast<std::int32_t>(links_.size());
    links_.push_back({node, -1});
    if (last_[offset] < 0) {
      first_[offset] = link;
    } else {
      links_[static_cast<std::size_t>(last_[offset])].next = link;
    }
    last_[offset] = link;
  }

  template <typename Visit>
  void forEach(std::size_t offset, Visit visit) const {
    for (std::int32_t link = first_[offset]; link >= 0;
         link = links_[static_cast<std::size_t>(link)].next) {
      visit(links_[static_cast<std::size_t>(link)].node);
    }
  }

 private:
  struct Link {
    std::int32_t node;
    std::int32_t next;
  };
  std::vector<std::int32_t> first_;
  std::vector<std::int32_t> last_;
  std::vector<Link> links_;
};

}  // namespace

JapaneseTokenizer::JapaneseTokenizer(std::shared_ptr<const JapaneseMecabDictionary> dictionary)
    : dictionary_(std::move(dictionary)) {}

std::vector<JapaneseTokenizer::Word> JapaneseTokenizer::tokenize(std::string_view text) const {
  const JapaneseMecabDictionary& dictionary = *dictionary_;
  const std::size_t byteCount = text.size();
  if (byteCount == 0 ||
      byteCount > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return {};
  }
  const std::vector<LatticeScalar> scalars = latticeScalars(text, dictionary);
  std::vector<LatticeNode> nodes{LatticeNode{}};
  LatticeEnds endsAt(byteCount);
  endsAt.add(0, 0);

  std::vector<JapaneseMecabDictionary::Entry> entries;
  std::vector<LatticeCandidate> candidates;
  std::vector<std::int64_t> lengths;
  std::vector<LatticeEnd> before;
  // Where the run of one category that the last grouping measured ends: the positions inside it
  // share that end, so a long run is measured once rather than from each of its positions.
  std::uint32_t runMask = 0;
  std::size_t runEnd = 0;

  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const LatticeScalar& scalar = scalars[i];
    const std::size_t p = scalar.offset;
    const std::size_t w = scalar.length;
    if (endsAt.empty(p)) continue;
    if (scalar.isWhiteSpace) {
      endsAt.forEach(p, [&](std::int32_t node) { endsAt.add(p + w, node); });
      continue;
    }

    candidates.clear();
    entries.clear();
    dictionary.system().lookup(text, byteCount, p, entries);
    for (const auto& entry : entries) {
      candidates.push_back(
          {entry.byteLength, entry.leftID, entry.rightID, entry.cost, entry.featureOffset, false});
    }

    const CharInfo& info = scalar.info;
    if (entries.empty() || info.invoke) {
      const std::uint32_t mask = info.defaultCategory < 32 ? 1U << info.defaultCategory : 0;
      const auto matches = [&](std::size_t k) { return (scalars[k].info.categories & mask) != 0; };
      lengths.clear();
      const auto addLength = [&](std::int64_t length) {
        for (const auto known : lengths) {
          if (known == length) return;
        }
        lengths.push_back(length);
      };
      if (info.group) {
        if (mask != runMask || i >= runEnd) {
          runMask = mask;
          for (runEnd = i; runEnd < scalars.size() && matches(runEnd);) ++runEnd;
        }
        const std::size_t stop = runEnd < scalars.size() ? scalars[runEnd].offset : byteCount;
        const auto run = static_cast<std::int64_t>(stop - p);
        if (run >= 1) addLength(run);
      }
      std::int64_t sum = 0;
      for (std::size_t k = 0; k < info.length; ++k) {
        if (i + k >= scalars.size() || !matches(i + k)) break;
        sum += static_cast<std::int64_t>(scalars[i + k].length);
        addLength(sum);
      }
      if (lengths.empty()) addLength(static_cast<std::int64_t>(w));

      const auto& unknownEntries = dictionary.unknownEntries(info.defaultCategory);
      for (const auto length : lengths) {
        for (const auto& entry : unknownEntries) {
          candidates.push_back(
              {length, entry.leftID, entry.rightID, entry.cost, entry.featureOffset, true});
        }
      }
    }

    before.clear();
    endsAt.forEach(p, [&](std::int32_t node) {
      const LatticeNode& left = nodes[static_cast<std::size_t>(node)];
      before.push_back({left.cost, left.rightID, node});
    });
    for (const auto& candidate : candidates) {
      // Ties keep the earliest node, as the order of `before` is the order the nodes were made.
      const auto column = dictionary.connectionColumn(candidate.leftID);
      const LatticeEnd* best = &before.front();
      std::int64_t bestCost = best->cost + column.cost(best->rightID);
      for (std::size_t k = 1; k < before.size(); ++k) {
        const std::int64_t total = before[k].cost + column.cost(before[k].rightID);
        if (total < bestCost) {
          best = &before[k];
          bestCost = total;
        }
      }
      bestCost += candidate.cost;
      const auto end = static_cast<std::int64_t>(p) + candidate.byteLength;
      nodes.push_back({static_cast<std::int64_t>(p), end, bestCost, candidate.rightID,
                       candidate.featureOffset, candidate.isUnknown,
                       static_cast<int>(info.defaultCategory), best->node});
      endsAt.add(static_cast<std::size_t>(end), static_cast<std::int32_t>(nodes.size() - 1));
    }
  }

  std::int32_t winner = -1;
  std::int64_t winnerCost = 0;
  endsAt.forEach(byteCount, [&](std::int32_t n) {
    if (n == 0) return;
    const std::int64_t total =
        nodes[static_cast<std::size_t>(n)].cost +
        dictionary.connectionCost(nodes[static_cast<std::size_t>(n)].rightID, 0);
    if (winner < 0 || total < winnerCost) {
      winner = n;
      winnerCost = total;
    }
  });
  if (winner < 0) return {};

  std::vector<std::int32_t> path;
  for (std::int32_t n = winner; n > 0; n = nodes[n].previous) path.push_back(n);
  std::vector<Word> words;
  words.reserve(path.size());
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    const LatticeNode& node = nodes[*it];
    Word word;
    word.surface = platform::text::utf8Lossy(text.substr(
        static_cast<std::size_t>(node.start), static_cast<std::size_t>(node.end - node.start)));
    if (!node.isUnknown) {
      auto fields = dictionary.system().features(node.featureOffset);
      word.pron = std::move(fields[1]);
      word.kana = std::move(fields[2]);
    }
    word.charType = node.charType;
    word.isUnknown = node.isUnknown;
    words.push_back(std::move(word));
  }
  return words;
}

}  // namespace corvane
