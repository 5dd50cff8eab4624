// The English synthesis road (chunks, phonemes with the CMU-derived lexicon and an instant
// neural model, ids) against libespeak-ng's text-to-phonemes on the same 1,000 words of a
// licence text. "ratio" is our time over libespeak-ng's (goal: at most 2).
#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/tts/frontend/kokoro_ane_english_phonemizer.h"
#include "engine/tts/frontend/kokoro_ane_vocab.h"
#include "engine/tts/frontend/lexicon_asset_cache.h"
#include "engine/tts/frontend/synthesis_text_chunker.h"
#include "platform/text/characters.h"

namespace {

// The first 1,000 whitespace-separated words of the licence, punctuation included.
std::string thousandWords() {
  std::ifstream stream(CORVANE_TTS_EN_LEXICON_TEXT);
  std::string text;
  std::string word;
  for (int count = 0; count < 1000 && stream >> word; ++count) {
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

// Initialised once for the process and never terminated: espeak_Terminate of libespeak-ng 1.51
// waits forever on its own worker thread when the library ran synchronously.
bool espeakReady() {
  static const bool ready =
      espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT) >= 0 &&
      espeak_SetVoiceByName("en-us") == EE_OK;
  return ready;
}

template <typename Work>
double englishRoadSecondsOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EnglishRoadAgainstEspeakTextToPhonemes(benchmark::State& state) {
  const std::string text = thousandWords();
  const std::filesystem::path assets = CORVANE_TTS_EN_LEXICON_ASSETS;
  const corvane::KokoroAneVocab vocab = corvane::KokoroAneVocab::load(assets / "vocab.json");
  std::set<std::string> tokens;
  std::set<std::string> punctuation;
  for (const auto& [symbol, id] : vocab.map()) {
    tokens.insert(symbol);
    if (!platform::text::isLetter(symbol) && !platform::text::isWhitespace(symbol)) {
      punctuation.insert(symbol);
    }
  }
  corvane::LexiconAssetCache cache;
  cache.load(assets, tokens);
  const corvane::LexiconAssetCache::Lexicons lexicons = cache.lexicons();
  const corvane::KokoroAneEnglishPhonemizer phonemizer(
      lexicons.wordToPhonemes, lexicons.caseSensitiveWordToPhonemes, {}, punctuation,
      [](std::string_view) { return std::optional<std::vector<std::string>>({"ə"}); });

  if (!espeakReady()) {
    state.SkipWithError("libespeak-ng could not be initialised");
    return;
  }

  const auto ours = [&] {
    // Phonemes run longer than their letters: chunks of 200 keep them within the model's 510.
    for (const std::string& chunk :
         corvane::chunkText(text, 200, corvane::defaultChunkBreakCharacters(), true)) {
      benchmark::DoNotOptimize(vocab.encode(phonemizer.phonemize(chunk)));
    }
  };
  const auto theirs = [&] {
    const void* position = text.c_str();
    while (position != nullptr) {
      benchmark::DoNotOptimize(
          espeak_TextToPhonemes(&position, espeakCHARS_UTF8, espeakPHONEMES_IPA));
    }
  };
  double ourSeconds = 0;
  double espeakSeconds = 0;
  for (auto _ : state) {
    ourSeconds += englishRoadSecondsOf(ours);
    espeakSeconds += englishRoadSecondsOf(theirs);
  }
  state.counters["ratio"] = ourSeconds / espeakSeconds;
  state.counters["ours_ms"] = 1000.0 * ourSeconds / static_cast<double>(state.iterations());
  state.counters["espeak_ms"] = 1000.0 * espeakSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_EnglishRoadAgainstEspeakTextToPhonemes)->Unit(benchmark::kMillisecond);

}  // namespace
