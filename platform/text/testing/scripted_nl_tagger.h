#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/text/nl_tagger.h"

namespace platform::text {

// A tagger that answers from a script: the tag of each byte offset where a test placed one, none
// elsewhere. What it was given and asked goes to a record the test keeps, which outlives taggers
// that their user makes and drops within one call.
class ScriptedNLTagger : public NLTagger {
 public:
  struct Record {
    std::vector<std::string> texts;
    std::vector<std::size_t> askedOffsets;
  };

  ScriptedNLTagger(std::map<std::size_t, NLTag> tags, Record& record)
      : tags_(std::move(tags)), record_(record) {}

  void setString(std::string text) override { record_.texts.push_back(std::move(text)); }

  std::optional<NLTag> lexicalClassAt(std::size_t offset) const override {
    record_.askedOffsets.push_back(offset);
    const auto found = tags_.find(offset);
    if (found == tags_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::size_t, NLTag> tags_;
  Record& record_;
};

}  // namespace platform::text
