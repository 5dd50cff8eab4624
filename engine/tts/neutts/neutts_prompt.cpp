#include "engine/tts/neutts/neutts_prompt.h"

#include <unicode/normalizer2.h>

#include <algorithm>
#include <system_error>

#include "engine/tts/neutts/neutts_bpe_tokenizer.h"
#include "engine/tts/neutts/neutts_constants.h"
#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/text/icu_strings.h"

namespace corvane::NeuTtsPrompt {

namespace {

namespace fs = std::filesystem;
using platform::json::JsonError;
using platform::json::JsonErrorKind;

template <std::size_t N>
std::string joinedCatalogue(const std::array<std::string_view, N>& names) {
  std::string text;
  for (std::string_view name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

void replaceEvery(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string compatibilityComposed(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
  if (U_FAILURE(status)) return text;
  const icu::UnicodeString composed = nfkc->normalize(platform::text::toUnicode(text), status);
  return U_FAILURE(status) ? text : platform::text::toUtf8(composed);
}

void append(std::vector<std::int64_t>& ids, const std::vector<std::int64_t>& more) {
  ids.insert(ids.end(), more.begin(), more.end());
}

}  // namespace

SpeakerReference decodeSpeakerReference(std::string_view json) {
  const auto document = platform::json::JsonDocument::parse(json);
  const platform::json::JsonValue root = document.root();
  const auto fail = [](const std::string& reason) {
    return JsonError(JsonErrorKind::invalidJson, "Speaker reference: " + reason);
  };
  if (!root.isObject()) throw fail("not a JSON object");
  const platform::json::JsonValue codes = root["codes"];
  if (!codes.isArray()) throw fail("no array \"codes\"");
  const auto text = root["text"].asString();
  if (!text) throw fail("no string \"text\"");
  SpeakerReference reference;
  reference.text = *text;
  reference.codes.reserve(codes.size());
  for (const platform::json::JsonValue& element : codes.elements()) {
    const auto code = element.isInteger() ? element.asInt() : std::nullopt;
    if (!code) throw fail("\"codes\" holds something other than an integer");
    if (*code < 0 || *code >= NeuTtsConstants::codebookSize) {
      throw fail("code " + std::to_string(*code) + " outside the codebook");
    }
    reference.codes.push_back(*code);
  }
  return reference;
}

SpeakerReference readSpeakerReference(const fs::path& file) {
  std::error_code error;
  const std::uintmax_t size = fs::file_size(file, error);
  if (!error && size > maxSpeakerReferenceBytes) {
    throw JsonError(JsonErrorKind::invalidJson, "Speaker reference: file larger than 16 MiB");
  }
  const auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes) throw fs::filesystem_error("Could not read the speaker reference", file, error);
  return decodeSpeakerReference(*bytes);
}

std::string encodeSpeakerReference(const SpeakerReference& reference) {
  auto codes = platform::json::JsonBuilder::array();
  for (std::int64_t code : reference.codes)
    codes.append(platform::json::JsonBuilder::integer(code));
  auto object = platform::json::JsonBuilder::object();
  object.set("codes", std::move(codes));
  object.set("text", platform::json::JsonBuilder::string(reference.text));
  return object.serialize();
}

PromptError PromptError::unknownSpeaker(const std::string& name) {
  return {PromptErrorKind::unknownSpeaker, "Unknown speaker '" + name + "'. Available: " +
                                               joinedCatalogue(NeuTtsConstants::speakers)};
}

PromptError PromptError::unknownEmotion(const std::string& name) {
  return {PromptErrorKind::unknownEmotion, "Unknown emotion '" + name + "'. Available: " +
                                               joinedCatalogue(NeuTtsConstants::emotions)};
}

PromptError PromptError::missingSpecialToken(const std::string& token) {
  return {PromptErrorKind::missingSpecialToken,
          "Special token " + token + " missing from tokenizer vocabulary"};
}

PromptError PromptError::promptTooLong(std::int64_t count, std::int64_t limit) {
  return {PromptErrorKind::promptTooLong, "Prompt is " + std::to_string(count) +
                                              " tokens; prefill window is " +
                                              std::to_string(limit) + ". Use shorter text."};
}

std::string emotionToken(std::string_view emotion) {
  std::string token = "<|";
  for (char c : emotion) token += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return token + "|>";
}

std::string normalizedPromptText(std::string_view text) {
  std::string result(text);
  replaceEvery(result, "\u2018", "'");
  replaceEvery(result, "\u2019", "'");
  replaceEvery(result, "\u201C", "\"");
  replaceEvery(result, "\u201D", "\"");
  return compatibilityComposed(result);
}

std::int64_t requireToken(std::string_view token, const NeuTtsBpeTokenizer& tokenizer) {
  const auto id = tokenizer.tokenId(token);
  if (!id) throw PromptError::missingSpecialToken(std::string(token));
  return *id;
}

std::vector<std::int64_t> build(const NeuTtsBpeTokenizer& tokenizer, std::string_view text,
                                const SpeakerReference& reference, std::string_view emotion) {
  const auto& emotions = NeuTtsConstants::emotions;
  if (std::find(emotions.begin(), emotions.end(), emotion) == emotions.end()) {
    throw PromptError::unknownEmotion(std::string(emotion));
  }
  const std::string transcript = normalizedPromptText(reference.text);
  const std::string spoken = normalizedPromptText(text);
  std::vector<std::int64_t> textIds;
  if (emotion == NeuTtsConstants::defaultEmotion) {
    textIds = tokenizer.encode(transcript + " " + spoken);
  } else {
    const std::int64_t emotionId = requireToken(emotionToken(emotion), tokenizer);
    textIds = tokenizer.encode(transcript);
    textIds.push_back(emotionId);
    append(textIds, tokenizer.encode(spoken));
  }
  const std::int64_t speechBase = requireToken(firstSpeechToken, tokenizer);
  const std::int64_t start = requireToken(textPromptStart, tokenizer);
  const std::int64_t end = requireToken(textPromptEnd, tokenizer);
  const std::int64_t generationStart = requireToken(speechGenerationStart, tokenizer);

  std::vector<std::int64_t> prompt;
  prompt.reserve(textIds.size() + reference.codes.size() + 3);
  prompt.push_back(start);
  append(prompt, textIds);
  prompt.push_back(end);
  prompt.push_back(generationStart);
  for (std::int64_t code : reference.codes) prompt.push_back(code + speechBase);
  if (prompt.size() > static_cast<std::size_t>(NeuTtsConstants::prefillLength)) {
    throw PromptError::promptTooLong(static_cast<std::int64_t>(prompt.size()),
                                     NeuTtsConstants::prefillLength);
  }
  return prompt;
}

std::vector<std::int64_t> speechCodes(const std::vector<std::int64_t>& generated,
                                      const NeuTtsBpeTokenizer& tokenizer) {
  const auto base = tokenizer.tokenId(firstSpeechToken);
  if (!base) throw PromptError::missingSpecialToken(std::string(firstSpeechToken));
  std::vector<std::int64_t> codes;
  for (std::int64_t id : generated) {
    const std::int64_t code = id - *base;
    if (code >= 0 && code < NeuTtsConstants::codebookSize) codes.push_back(code);
  }
  return codes;
}

}  // namespace corvane::NeuTtsPrompt
