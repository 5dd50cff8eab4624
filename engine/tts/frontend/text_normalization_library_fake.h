#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tts/frontend/text_normalization_library.h"

namespace corvane::testing {

// A stand-in for the text-normalization library: it records what it is asked, answers with
// null, the text it was given or a fixed text, and checks that every answer is released once.
class FakeTextNormalizationLibrary {
 public:
  enum class Answer { none, sameText, fixedText };

  FakeTextNormalizationLibrary() {
    current() = this;
    TextNormalizationLibraries::bind(&library_);
  }
  ~FakeTextNormalizationLibrary() {
    TextNormalizationLibraries::bind(nullptr);
    current() = nullptr;
  }
  FakeTextNormalizationLibrary(const FakeTextNormalizationLibrary&) = delete;
  FakeTextNormalizationLibrary& operator=(const FakeTextNormalizationLibrary&) = delete;

  void answerWith(Answer answer, std::string fixedText = {}) {
    answer_ = answer;
    fixedText_ = std::move(fixedText);
  }

  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<std::string>& languages() const { return languages_; }
  int handedOut() const { return handedOut_; }
  int released() const { return released_; }
  std::size_t outstanding() const { return outstanding_.size(); }
  int unknownReleases() const { return unknownReleases_; }

 private:
  static FakeTextNormalizationLibrary*& current() {
    static FakeTextNormalizationLibrary* fake = nullptr;
    return fake;
  }

  static char* tnLanguage(const char* text, const char* language) {
    FakeTextNormalizationLibrary& fake = *current();
    fake.texts_.emplace_back(text);
    fake.languages_.emplace_back(language);
    if (fake.answer_ == Answer::none) return nullptr;
    auto answer =
        std::make_unique<std::string>(fake.answer_ == Answer::sameText ? text : fake.fixedText_);
    char* handed = answer->data();
    fake.outstanding_.emplace(handed, std::move(answer));
    ++fake.handedOut_;
    return handed;
  }

  static void freeString(char* text) {
    if (!text) return;
    FakeTextNormalizationLibrary& fake = *current();
    if (fake.outstanding_.erase(text) == 1) {
      ++fake.released_;
    } else {
      ++fake.unknownReleases_;
    }
  }

  TextNormalizationLibrary library_{tnLanguage, freeString};
  Answer answer_ = Answer::none;
  std::string fixedText_;
  std::vector<std::string> texts_;
  std::vector<std::string> languages_;
  std::map<char*, std::unique_ptr<std::string>> outstanding_;
  int handedOut_ = 0;
  int released_ = 0;
  int unknownReleases_ = 0;
};

}  // namespace corvane::testing
