// The Mandarin pinyin dictionary: its single-character and its phrase file (the input's parts
// before and after a "\n=====\n" line), parsed and indexed.
#include <span>

#include "engine/tts/frontend/mandarin_pinyin_dict.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = sayl::fuzz::split(sayl::fuzz::textOf(data, size), "\n=====\n");
  const auto bytesOf = [](std::string_view part) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(part.data()),
                                         part.size());
  };
  try {
    auto singles = corvane::MandarinPinyinDict::parseSingles(bytesOf(parts[0]));
    auto phrases = corvane::MandarinPinyinDict::parsePhrases(
        bytesOf(parts.size() > 1 ? parts[1] : std::string_view()));
    const corvane::MandarinPinyinIndex index(
        corvane::MandarinPinyinDict(std::move(phrases), std::move(singles)));
  } catch (const corvane::MandarinPinyinDict::LoadError&) {
  }
  return 0;
}
