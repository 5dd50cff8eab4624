#include "engine/asr/streaming/sliding_window_seam_retraction.h"

#include <algorithm>

namespace corvane {

namespace {

// Removes `piece` from the end of `text`: a whole word with the space before it, or the exact
// characters of a piece that continues a word. True when it was there.
bool takeOffEnd(std::string& text, const std::string& piece, bool wholeWords) {
  if (piece.empty()) return false;
  if (text == piece) {
    text.clear();
    return true;
  }
  const std::string ending = wholeWords ? " " + piece : piece;
  if (text.size() >= ending.size() &&
      text.compare(text.size() - ending.size(), ending.size(), ending) == 0) {
    text.erase(text.size() - ending.size());
    return true;
  }
  return false;
}

bool takeOffEither(std::string& volatileTranscript, std::string& confirmedTranscript,
                   const std::string& piece, bool wholeWords) {
  return takeOffEnd(volatileTranscript, piece, wholeWords) ||
         takeOffEnd(confirmedTranscript, piece, wholeWords);
}

}  // namespace

void retractSeamTokens(std::vector<int>& tokens, std::vector<int>& frames, int dropCount,
                       const TokenTextFunction& textOf,
                       const std::optional<std::string>& lastRenderedWord,
                       std::string& volatileTranscript, std::string& confirmedTranscript) {
  if (dropCount <= 0 || tokens.empty()) return;
  const std::size_t count = std::min(static_cast<std::size_t>(dropCount), tokens.size());
  const std::string before = textOf(tokens);
  const std::vector<int> removed(tokens.end() - static_cast<std::ptrdiff_t>(count), tokens.end());
  tokens.resize(tokens.size() - count);
  frames.resize(frames.size() - std::min(count, frames.size()));
  const std::string removedText = textOf(removed);
  if (removedText.empty()) return;
  const std::string after = textOf(tokens);

  // The characters the withdrawn tokens added to the kept text: " everyone" for a word, "." or
  // "ld" for a piece that continues the word before it.
  std::string added = " " + removedText;
  if (before.size() > after.size() && before.compare(0, after.size(), after) == 0) {
    added = before.substr(after.size());
  }
  const bool wholeWords = after.empty() || added.front() == ' ';
  const std::string piece =
      wholeWords ? added.substr(std::min(added.find_first_not_of(' '), added.size())) : added;
  if (takeOffEither(volatileTranscript, confirmedTranscript, piece, wholeWords)) return;
  if (wholeWords && lastRenderedWord) {
    takeOffEither(volatileTranscript, confirmedTranscript, *lastRenderedWord, true);
  }
}

}  // namespace corvane
