#include "whisper/decoding/testing/test_whisper_tokenizer.h"

#include "platform/text/number_text.h"

namespace larkspur::testing {
namespace {

std::string timestampText(std::int64_t steps) {
  return "<|" + platform::text::fixedPointText(static_cast<double>(steps) * 0.02, 2) + "|>";
}

}  // namespace

TestWhisperTokenizer::TestWhisperTokenizer() {
  specialTokens_.endToken = kEnd;
  specialTokens_.specialTokenBegin = kEnd;
  specialTokens_.englishToken = kEnglish;
  specialTokens_.noSpeechToken = kNoSpeech;
  specialTokens_.noTimestampsToken = kNoTimestamps;
  specialTokens_.startOfPreviousToken = kStartOfPrevious;
  specialTokens_.startOfTranscriptToken = kStartOfTranscript;
  specialTokens_.timeTokenBegin = kTimeBegin;
  specialTokens_.transcribeToken = kTranscribe;
  specialTokens_.translateToken = kTranslate;
  specialTokens_.whitespaceToken = kSpace;
  languageTokens_ = {kEnglish, kGerman, kFrench, kUnlisted};
  pieces_ = {{0, "!"},
             {kHello, " hello"},
             {kWorld, " world"},
             {kThe, " the"},
             {kQuick, " quick"},
             {kPeriod, "."},
             {kSpace, " "},
             {kFox, " fox"},
             {kEnd, "<|endoftext|>"},
             {kStartOfTranscript, "<|startoftranscript|>"},
             {kEnglish, "<|en|>"},
             {kGerman, "<|de|>"},
             {kFrench, "<|fr|>"},
             {kUnlisted, "<|qq|>"},
             {kTranslate, "<|translate|>"},
             {kTranscribe, "<|transcribe|>"},
             {kStartOfPrevious, "<|startofprev|>"},
             {kNoSpeech, "<|nospeech|>"},
             {kNoTimestamps, "<|notimestamps|>"}};
  for (std::int64_t id = 8; id < kEnd; ++id) pieces_[id] = " w" + std::to_string(id);
  for (std::int64_t steps = 0; steps <= 1500; ++steps) {
    pieces_[kTimeBegin + steps] = timestampText(steps);
  }
}

std::vector<std::int64_t> TestWhisperTokenizer::encode(std::string_view text) const {
  std::vector<std::int64_t> ids;
  while (!text.empty()) {
    std::int64_t best = -1;
    std::size_t bestLength = 0;
    for (const auto& [id, piece] : pieces_) {
      if (id < kEnd && piece.size() > bestLength && text.starts_with(piece)) {
        best = id;
        bestLength = piece.size();
      }
    }
    if (best < 0) break;
    ids.push_back(best);
    text.remove_prefix(bestLength);
  }
  return ids;
}

std::string TestWhisperTokenizer::decode(std::span<const std::int64_t> tokens) const {
  std::string text;
  for (const std::int64_t token : tokens) {
    const auto found = pieces_.find(token);
    if (found != pieces_.end()) text += found->second;
  }
  return text;
}

std::optional<std::int64_t> TestWhisperTokenizer::convertTokenToId(std::string_view token) const {
  for (const auto& [id, piece] : pieces_) {
    if (piece == token) return id;
  }
  return std::nullopt;
}

std::optional<std::string> TestWhisperTokenizer::convertIdToToken(std::int64_t id) const {
  const auto found = pieces_.find(id);
  return found == pieces_.end() ? std::nullopt : std::optional(found->second);
}

WordTokens TestWhisperTokenizer::splitToWordTokens(std::span<const std::int64_t> tokenIds) const {
  WordTokens words;
  for (const std::int64_t token : tokenIds) {
    words.words.push_back(decode(std::span(&token, 1)));
    words.wordTokens.push_back({token});
  }
  return words;
}

}  // namespace larkspur::testing
