#include "engine/tts/frontend/japanese_tokenizer.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <limits>
#include <utility>

#include "engine/tts/frontend/japanese_mecab_dictionary.h"
#include "platform/text/utf8_lossy.h"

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

struct LatticeScalar {
  std::size_t offset = 0;
  std::size_t length = 0;
  char32_t value = 0;
};

struct LatticeCandidate {
  std::int64_t byteLength = 0;
  int leftID = 0;
  int rightID = 0;
  int cost = 0;
  std::int64_t featureOffset = 0;
  bool isUnknown = false;
};

std::vector<LatticeScalar> latticeScalars(std::string_view text) {
  std::vector<LatticeScalar> scalars;
  scalars.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t next = 0;
  while (next < length) {
    const std::int32_t offset = next;
    UChar32 value = 0;
    U8_NEXT(bytes, next, length, value);
    scalars.push_back({static_cast<std::size_t>(offset), static_cast<std::size_t>(next - offset),
                       value < 0 ? U'\uFFFD' : static_cast<char32_t>(value)});
  }
  return scalars;
}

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
  const std::vector<LatticeScalar> scalars = latticeScalars(text);
  std::vector<LatticeNode> nodes{LatticeNode{}};
  std::vector<std::vector<std::int32_t>> endsAt(byteCount + 1);
  endsAt[0].push_back(0);

  std::vector<JapaneseMecabDictionary::Entry> entries;
  std::vector<LatticeCandidate> candidates;
  std::vector<std::int64_t> lengths;
  // The entries of each unknown-word category, looked up once per call.
  std::vector<std::vector<JapaneseMecabDictionary::Entry>> categoryEntries;
  std::vector<bool> categoryLooked;
  std::vector<JapaneseMecabDictionary::Entry> defaultEntries;
  bool defaultLooked = false;

  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const auto [p, w, c] = scalars[i];
    if (endsAt[p].empty()) continue;
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) {
      auto& after = endsAt[p + w];
      after.insert(after.end(), endsAt[p].begin(), endsAt[p].end());
      continue;
    }

    candidates.clear();
    entries.clear();
    dictionary.system().lookup(text, byteCount, p, entries);
    for (const auto& entry : entries) {
      candidates.push_back(
          {entry.byteLength, entry.leftID, entry.rightID, entry.cost, entry.featureOffset, false});
    }

    const CharInfo info = dictionary.charInfo(c);
    if (entries.empty() || info.invoke) {
      const std::uint32_t mask = info.defaultCategory < 32 ? 1U << info.defaultCategory : 0;
      const auto matches = [&](std::size_t k) {
        return (dictionary.charInfo(scalars[k].value).categories & mask) != 0;
      };
      lengths.clear();
      const auto addLength = [&](std::int64_t length) {
        for (const auto known : lengths) {
          if (known == length) return;
        }
        lengths.push_back(length);
      };
      if (info.group) {
        std::int64_t run = 0;
        for (std::size_t k = i; k < scalars.size() && matches(k); ++k) {
          run += static_cast<std::int64_t>(scalars[k].length);
        }
        if (run >= 1) addLength(run);
      }
      std::int64_t sum = 0;
      for (std::size_t k = 0; k < info.length; ++k) {
        if (i + k >= scalars.size() || !matches(i + k)) break;
        sum += static_cast<std::int64_t>(scalars[i + k].length);
        addLength(sum);
      }
      if (lengths.empty()) addLength(static_cast<std::int64_t>(w));

      const auto& names = dictionary.categoryNames();
      const std::vector<JapaneseMecabDictionary::Entry>* unknownEntries = nullptr;
      if (info.defaultCategory < names.size()) {
        if (categoryEntries.empty()) {
          categoryEntries.resize(names.size());
          categoryLooked.assign(names.size(), false);
        }
        if (!categoryLooked[info.defaultCategory]) {
          categoryEntries[info.defaultCategory] =
              dictionary.unknown().exactLookup(names[info.defaultCategory]);
          categoryLooked[info.defaultCategory] = true;
        }
        unknownEntries = &categoryEntries[info.defaultCategory];
      } else {
        if (!defaultLooked) {
          defaultEntries = dictionary.unknown().exactLookup("DEFAULT");
          defaultLooked = true;
        }
        unknownEntries = &defaultEntries;
      }
      for (const auto length : lengths) {
        for (const auto& entry : *unknownEntries) {
          candidates.push_back(
              {length, entry.leftID, entry.rightID, entry.cost, entry.featureOffset, true});
        }
      }
    }

    for (const auto& candidate : candidates) {
      std::int32_t best = -1;
      std::int64_t bestCost = 0;
      for (const auto q : endsAt[p]) {
        const std::int64_t total = nodes[q].cost + candidate.cost +
                                   dictionary.connectionCost(nodes[q].rightID, candidate.leftID);
        if (best < 0 || total < bestCost) {
          best = q;
          bestCost = total;
        }
      }
      const auto end = static_cast<std::int64_t>(p) + candidate.byteLength;
      nodes.push_back({static_cast<std::int64_t>(p), end, bestCost, candidate.rightID,
                       candidate.featureOffset, candidate.isUnknown,
                       static_cast<int>(info.defaultCategory), best});
      endsAt[static_cast<std::size_t>(end)].push_back(static_cast<std::int32_t>(nodes.size() - 1));
    }
  }

  std::int32_t winner = -1;
  std::int64_t winnerCost = 0;
  for (const auto n : endsAt[byteCount]) {
    if (n == 0) continue;
    const std::int64_t total = nodes[n].cost + dictionary.connectionCost(nodes[n].rightID, 0);
    if (winner < 0 || total < winnerCost) {
      winner = n;
      winnerCost = total;
    }
  }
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
