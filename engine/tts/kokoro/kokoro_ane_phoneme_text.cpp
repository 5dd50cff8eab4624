#include "engine/tts/kokoro/kokoro_ane_phoneme_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <utility>

#include "engine/tts/kokoro/kokoro_ane_error.h"

namespace corvane::KokoroAnePhonemeText {
namespace {

// Inclusive scalar ranges of the phoneme alphabet; the ASCII digits are the gap between the
// first two.
constexpr std::array<std::pair<UChar32, UChar32>, 8> kPhonemeRanges{{
    {0x0020, 0x002F},
    {0x003A, 0x007E},
    {0x00AB, 0x00AB},
    {0x00BB, 0x00BB},
    {0x00C0, 0x03FF},
    {0x1D00, 0x1DBF},
    {0x2010, 0x2027},
    {0x2039, 0x203A},
}};

bool isPhonemeScalar(UChar32 scalar) {
  for (const auto& [first, last] : kPhonemeRanges) {
    if (scalar >= first && scalar <= last) return true;
  }
  return false;
}

}  // namespace

bool looksLikePhonemes(std::string_view text) {
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(text.size());
  while (offset < length) {
    UChar32 scalar = 0;
    U8_NEXT(text.data(), offset, length, scalar);
    if (scalar < 0 || !isPhonemeScalar(scalar)) return false;
  }
  return true;
}

std::string requirePhonemes(std::string phonemes, std::string_view input) {
  std::int32_t offset = 0;
  const auto length = static_cast<std::int32_t>(phonemes.size());
  while (offset < length) {
    UChar32 scalar = 0;
    U8_NEXT(phonemes.data(), offset, length, scalar);
    if (scalar >= 0 && u_isalpha(scalar)) return phonemes;
  }
  throw KokoroAneError::inputProcessingFailed("G2P produced no phonemes for '" +
                                              std::string(input) + "'.");
}

std::string replacingFlaps(std::string_view phonemes) {
  static constexpr std::string_view kFlap = "\u027E";
  std::string replaced;
  replaced.reserve(phonemes.size());
  std::size_t start = 0;
  for (std::size_t found = phonemes.find(kFlap); found != std::string_view::npos;
       found = phonemes.find(kFlap, start)) {
    replaced.append(phonemes.substr(start, found - start));
    replaced += 'T';
    start = found + kFlap.size();
  }
  replaced.append(phonemes.substr(start));
  return replaced;
}

}  // namespace corvane::KokoroAnePhonemeText
