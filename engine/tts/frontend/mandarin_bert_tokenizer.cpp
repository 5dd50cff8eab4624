#include "engine/tts/frontend/mandarin_bert_tokenizer.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text/characters.h"
#include "platform/text/text_file.h"

namespace corvane {

MandarinBertTokenizer::MandarinBertTokenizer(std::map<std::string, std::int32_t> vocab)
    : vocab_(std::move(vocab)) {
  const auto idOf = [this](const char* token) {
    const auto found = vocab_.find(token);
    if (found == vocab_.end()) {
      throw LoadError(LoadErrorKind::missingSpecialToken,
                      std::string("BERT vocab is missing required special token '") + token + "'");
    }
    return found->second;
  };
  clsId_ = idOf("[CLS]");
  sepId_ = idOf("[SEP]");
  padId_ = idOf("[PAD]");
  unkId_ = idOf("[UNK]");
}

MandarinBertTokenizer MandarinBertTokenizer::load(const std::filesystem::path& file) {
  const std::string text = platform::text::readTextFile(file);
  if (text.empty()) {
    throw LoadError(LoadErrorKind::emptyVocab, "BERT vocab at " + file.string() + " is empty");
  }
  std::map<std::string, std::int32_t> vocab;
  std::size_t start = 0;
  for (std::int32_t line = 0; start <= text.size(); ++line) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string token = text.substr(start, end - start);
    if (token.ends_with('\r')) token.pop_back();
    start = end + 1;
    if (last && token.empty()) break;
    vocab[platform::text::precomposed(token)] = line;
    if (last) break;
  }
  return MandarinBertTokenizer(std::move(vocab));
}

MandarinBertTokenizer::Encoded MandarinBertTokenizer::encode(
    const std::vector<std::string>& characters, std::size_t maxLength) const {
  if (maxLength < 2) throw std::invalid_argument("The window must hold [CLS] and [SEP].");
  Encoded encoded;
  encoded.inputIds.push_back(clsId_);
  const std::size_t kept = std::min(characters.size(), maxLength - 2);
  for (std::size_t i = 0; i < kept; ++i) {
    encoded.tokenPositionForChar.push_back(encoded.inputIds.size());
    const auto found = vocab_.find(platform::text::precomposed(characters[i]));
    encoded.inputIds.push_back(found == vocab_.end() ? unkId_ : found->second);
  }
  encoded.inputIds.push_back(sepId_);
  encoded.attentionMask.assign(encoded.inputIds.size(), 1);
  encoded.inputIds.resize(maxLength, padId_);
  encoded.attentionMask.resize(maxLength, 0);
  encoded.tokenTypeIds.assign(maxLength, 0);
  return encoded;
}

}  // namespace corvane
