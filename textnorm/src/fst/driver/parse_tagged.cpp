#include "textnorm/src/fst/driver/parse_tagged.h"

#include "textnorm/src/lib/whitespace.h"

namespace textnorm {
namespace {

bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

class TaggedTextReader {
 public:
  explicit TaggedTextReader(std::string_view text) : text_(text) {}

  // Whether the text may go on: a group too deep stops the whole reading.
  bool readList(std::vector<TaggedEntry>& entries, int depth) {
    for (;;) {
      skipWhitespace();
      if (atEnd() || peek() == '}') return true;
      const auto key = readWhile(isKeyCharacter);
      if (key.empty()) return true;
      skipWhitespace();
      if (key == "preserve_order") {
        consumeIf(':');
        skipWhitespace();
        readWhile(isAsciiLetter);
        entries.push_back(TaggedEntry::fixedOrder());
        continue;
      }
      skipWhitespace();
      if (!atEnd() && peek() == ':') {
        ++position_;
        skipWhitespace();
        consumeIf('"');
        entries.push_back(TaggedEntry::text(std::string(key), readQuotedValue()));
        continue;
      }
      if (depth + 1 >= kMaxTaggedNesting) return false;
      consumeIf('{');
      std::vector<TaggedEntry> inner;
      const bool goesOn = readList(inner, depth + 1);
      if (!goesOn) return false;
      skipWhitespace();
      consumeIf('}');
      entries.push_back(TaggedEntry::group(std::string(key), std::move(inner)));
    }
  }

 private:
  bool atEnd() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }

  void consumeIf(char c) {
    if (!atEnd() && peek() == c) ++position_;
  }

  void skipWhitespace() {
    while (!atEnd()) {
      const auto length = whitespace_length(text_, position_);
      if (length == 0) return;
      position_ += length;
    }
  }

  template <typename Predicate>
  std::string_view readWhile(Predicate accepted) {
    const auto start = position_;
    while (!atEnd() && accepted(peek())) ++position_;
    return text_.substr(start, position_ - start);
  }

  // Up to a quotation mark followed by a space or by the end; other quotation marks belong to
  // the value, which has no escapes.
  std::string readQuotedValue() {
    const auto start = position_;
    for (; !atEnd(); ++position_) {
      if (peek() == '"' && (position_ + 1 == text_.size() || text_[position_ + 1] == ' ')) {
        std::string value(text_.substr(start, position_ - start));
        ++position_;
        return value;
      }
    }
    return std::string(text_.substr(start));
  }

  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace

std::vector<TaggedEntry> parse_tagged(std::string_view tagged) {
  std::vector<TaggedEntry> entries;
  TaggedTextReader(tagged).readList(entries, 0);
  return entries;
}

}  // namespace textnorm
