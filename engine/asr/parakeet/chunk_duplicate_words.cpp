// Removes a word repeated at a seam in a different letter case ("The the" → "the").
#include <string>
#include <vector>

#include "engine/asr/parakeet/chunk_frames.h"
#include "engine/asr/parakeet/chunk_pieces.h"
#include "engine/asr/parakeet/chunk_processor.h"
#include "platform/text/characters.h"
#include "platform/text/text_case.h"

namespace corvane {
namespace {

struct Word {
  std::vector<ChunkToken> tokens;
  std::string text;
  std::string core;
  std::string lowercasedCore;
  int startTimestamp = 0;
  bool endsSentence = false;
  bool keep = true;
};

std::vector<Word> groupIntoWords(const std::vector<ChunkToken>& tokens,
                                 const ChunkProcessor::Vocabulary& vocabulary) {
  std::vector<Word> words;
  for (const ChunkToken& token : tokens) {
    const auto entry = vocabulary.find(token.token);
    const std::string_view piece =
        entry == vocabulary.end() ? std::string_view() : std::string_view(entry->second);
    if (words.empty() || chunk_pieces::startsWord(piece)) {
      words.emplace_back();
      words.back().startTimestamp = token.timestamp;
    }
    Word& word = words.back();
    word.tokens.push_back(token);
    word.text += chunk_pieces::droppingWordStart(piece);
  }
  for (Word& word : words) {
    word.core = std::string(chunk_pieces::trimmingPunctuationAndSpaces(word.text));
    word.lowercasedCore = platform::text::lowercased(word.core);
    word.endsSentence = !word.text.empty() &&
                        std::string_view(".?!:").find(word.text.back()) != std::string_view::npos;
  }
  return words;
}

bool firstCharacterIsLetter(const std::string& text) {
  const auto characters = platform::text::graphemes(text);
  return !characters.empty() && platform::text::isLetter(characters.front());
}

}  // namespace

std::vector<ChunkToken> ChunkProcessor::removeDuplicateWords(const std::vector<ChunkToken>& tokens,
                                                             const Vocabulary& vocabulary) const {
  if (vocabulary.empty() || tokens.size() < 2) return tokens;
  const std::int64_t windowFrames = chunk_frames::nearestFrames(overlapSeconds_);

  std::vector<Word> words = groupIntoWords(tokens, vocabulary);
  Word* reference = nullptr;
  for (Word& word : words) {
    const bool isCaseTwin = reference != nullptr && !word.core.empty() &&
                            !reference->core.empty() && word.core != reference->core &&
                            word.lowercasedCore == reference->lowercasedCore;
    const bool isCloseRepeat =
        isCaseTwin && firstCharacterIsLetter(word.core) && !reference->endsSentence &&
        static_cast<std::int64_t>(word.startTimestamp) - reference->startTimestamp <= windowFrames;
    if (!isCloseRepeat) {
      reference = &word;
    } else if (word.core != word.lowercasedCore) {
      word.keep = false;  // the capitalised copy comes second: drop it
    } else {
      reference->keep = false;
      reference = &word;
    }
  }

  std::vector<ChunkToken> kept;
  kept.reserve(tokens.size());
  for (const Word& word : words) {
    if (word.keep) kept.insert(kept.end(), word.tokens.begin(), word.tokens.end());
  }
  return kept;
}

}  // namespace corvane
