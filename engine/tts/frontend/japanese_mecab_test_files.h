#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace corvane::japanese_mecab_test_files {

// Small compiled dictionaries written byte by byte, so a test shows the one word, category or
// cost it is about.

inline void putU16(std::string& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

inline void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  putU16(bytes, at, value & 0xFFFF);
  putU16(bytes, at + 2, value >> 16);
}

inline void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct LexiconWord {
  std::string key;
  int leftID = 0;
  int rightID = 0;
  int cost = 0;
  std::string features;
};

// A double array over the words' keys, built the plain way: each trie node takes the smallest
// unused base whose terminal slot and child slots are free.
class DoubleArray {
 public:
  std::vector<std::pair<std::int32_t, std::uint32_t>> units{{0, 0}};

  void build(const std::map<std::string, std::int32_t>& values) {
    units[0].first = place(values, "");
  }

 private:
  std::vector<bool> used_{true};
  std::vector<bool> basesTaken_;

  bool isFree(std::size_t slot) const { return slot >= used_.size() || !used_[slot]; }
  void take(std::size_t slot, std::int32_t base, std::uint32_t check) {
    if (slot >= units.size()) {
      units.resize(slot + 1, {0, 0xFFFFFFFF});
      used_.resize(slot + 1, false);
    }
    used_[slot] = true;
    units[slot] = {base, check};
  }

  std::int32_t place(const std::map<std::string, std::int32_t>& values, const std::string& prefix) {
    std::vector<std::uint8_t> children;
    for (auto it = values.lower_bound(prefix); it != values.end(); ++it) {
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      if (it->first.size() > prefix.size()) {
        const auto c = static_cast<std::uint8_t>(it->first[prefix.size()]);
        if (children.empty() || children.back() != c) children.push_back(c);
      }
    }
    const auto terminal = values.find(prefix);
    std::size_t base = 1;
    for (;; ++base) {
      if (base < basesTaken_.size() && basesTaken_[base]) continue;
      bool fits = terminal == values.end() || isFree(base);
      for (const auto c : children) fits = fits && isFree(base + c + 1);
      if (fits) break;
    }
    if (base >= basesTaken_.size()) basesTaken_.resize(base + 1, false);
    basesTaken_[base] = true;
    if (terminal != values.end()) {
      take(base, -terminal->second - 1, static_cast<std::uint32_t>(base));
    }
    for (const auto c : children) take(base + c + 1, 0, static_cast<std::uint32_t>(base));
    for (const auto c : children) {
      units[base + c + 1].first = place(values, prefix + static_cast<char>(c));
    }
    return static_cast<std::int32_t>(base);
  }
};

inline std::string lexiconBytes(const std::vector<LexiconWord>& words, std::uint32_t leftSize,
                                std::uint32_t rightSize) {
  std::map<std::string, std::vector<const LexiconWord*>> byKey;
  for (const auto& word : words) byKey[word.key].push_back(&word);
  std::map<std::string, std::int32_t> values;
  std::string tokens;
  std::string features;
  std::int32_t index = 0;
  for (const auto& [key, group] : byKey) {
    values[key] = index << 8 | static_cast<std::int32_t>(group.size());
    for (const auto* word : group) {
      std::string record(16, '\0');
      putU16(record, 0, static_cast<std::uint32_t>(word->leftID));
      putU16(record, 2, static_cast<std::uint32_t>(word->rightID));
      putU16(record, 6, static_cast<std::uint16_t>(static_cast<std::int16_t>(word->cost)));
      putU32(record, 8, static_cast<std::uint32_t>(features.size()));
      tokens += record;
      features += word->features;
      features += '\0';
      ++index;
    }
  }
  DoubleArray darts;
  darts.build(values);
  std::string dartsBytes(darts.units.size() * 8, '\0');
  for (std::size_t i = 0; i < darts.units.size(); ++i) {
    putU32(dartsBytes, 8 * i, static_cast<std::uint32_t>(darts.units[i].first));
    putU32(dartsBytes, 8 * i + 4, darts.units[i].second);
  }
  std::string header(72, '\0');
  putU32(header, 0, 0xEF718F77);
  putU32(header, 4, 102);
  putU32(header, 12, static_cast<std::uint32_t>(words.size()));
  putU32(header, 16, leftSize);
  putU32(header, 20, rightSize);
  putU32(header, 24, static_cast<std::uint32_t>(dartsBytes.size()));
  putU32(header, 28, static_cast<std::uint32_t>(tokens.size()));
  putU32(header, 32, static_cast<std::uint32_t>(features.size()));
  return header + dartsBytes + tokens + features;
}

// The packed u32 of one char.bin entry.
inline std::uint32_t charEntry(std::uint32_t categories, std::uint32_t defaultCategory,
                               std::uint32_t length, bool group, bool invoke) {
  return categories | defaultCategory << 18 | length << 26 | (group ? 1U << 30 : 0) |
         (invoke ? 1U << 31 : 0);
}

inline std::string charTableBytes(const std::vector<std::string>& names, std::uint32_t fallback,
                                  const std::map<char32_t, std::uint32_t>& entries) {
  std::string bytes(4 + 32 * names.size() + 4 * 65'535, '\0');
  putU32(bytes, 0, static_cast<std::uint32_t>(names.size()));
  for (std::size_t k = 0; k < names.size(); ++k)
    bytes.replace(4 + 32 * k, names[k].size(), names[k]);
  const std::size_t map = 4 + 32 * names.size();
  for (std::size_t c = 0; c < 65'535; ++c) {
    const auto entry = entries.find(static_cast<char32_t>(c));
    putU32(bytes, map + 4 * c, entry == entries.end() ? fallback : entry->second);
  }
  return bytes;
}

// Costs keyed by (right id of the earlier node, left id of the later one); the rest cost 0.
inline std::string matrixBytes(std::uint32_t left, std::uint32_t right,
                               const std::map<std::pair<int, int>, int>& costs) {
  std::string bytes(4 + 2 * left * right, '\0');
  putU16(bytes, 0, left);
  putU16(bytes, 2, right);
  for (const auto& [ids, cost] : costs) {
    putU16(bytes, 4 + 2 * (ids.first + left * ids.second),
           static_cast<std::uint16_t>(static_cast<std::int16_t>(cost)));
  }
  return bytes;
}

}  // namespace corvane::japanese_mecab_test_files
