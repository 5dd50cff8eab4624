#include "platform/ml/coreml/mil_parser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/ml/ml_model_error.h"
#include "platform/text/number_text.h"

namespace platform::ml::coreml {
namespace {

// Literals and types nest (a dict of lists of tensors); deeper text is refused, so a hostile
// file cannot take the reader past the end of its stack.
constexpr int kMilMaxNesting = 64;

struct MilToken {
  enum class Kind { identifier, number, string, punctuation, end };
  Kind kind = Kind::end;
  std::string text;  // the identifier, the number's text, the string's value or the mark
  int line = 1;
};

class MilLexer {
 public:
  MilLexer(std::string_view text, const std::string& origin) : text_(text), origin_(origin) {}

  std::vector<MilToken> tokens() {
    std::vector<MilToken> result;
    for (;;) {
      skipSpace();
      MilToken token;
      token.line = line_;
      if (at_ >= text_.size()) {
        result.push_back(token);
        return result;
      }
      const char c = text_[at_];
      if (isIdentifierStart(c)) {
        const std::size_t start = at_;
        while (at_ < text_.size() && isIdentifierPart(text_[at_])) ++at_;
        token.kind = MilToken::Kind::identifier;
        token.text = std::string(text_.substr(start, at_ - start));
      } else if (isDigit(c) ||
                 (c == '-' && at_ + 1 < text_.size() &&
                  (isDigit(text_[at_ + 1]) || text_[at_ + 1] == 'i' || text_[at_ + 1] == 'n'))) {
        token.kind = MilToken::Kind::number;
        token.text = number();
      } else if (c == '"') {
        token.kind = MilToken::Kind::string;
        token.text = quoted();
      } else if (c == '-' && at_ + 1 < text_.size() && text_[at_ + 1] == '>') {
        token.kind = MilToken::Kind::punctuation;
        token.text = "->";
        at_ += 2;
      } else if (std::string_view("()[]{}<>,=;?*").find(c) != std::string_view::npos) {
        token.kind = MilToken::Kind::punctuation;
        token.text = std::string(1, c);
        ++at_;
      } else {
        throw MLModelError(
            MLModelErrorKind::io,
            origin_ + " line " + platform::text::integerText(line_) + ": unexpected character");
      }
      result.push_back(std::move(token));
    }
  }

 private:
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isIdentifierStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '@';
  }
  static bool isIdentifierPart(char c) { return isIdentifierStart(c) || isDigit(c); }

  void skipSpace() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '\n') {
        ++line_;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++at_;
    }
  }

  // A decimal or C99 hexadecimal number, or a signed "inf"/"nan"; read as text here and
  // converted where its type is known.
  std::string number() {
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_];
      const bool exponentSign =
          (c == '-' || c == '+') && (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E' ||
                                     text_[at_ - 1] == 'p' || text_[at_ - 1] == 'P');
      if (!isIdentifierPart(c) && c != '.' && !exponentSign) break;
      ++at_;
    }
    return std::string(text_.substr(start, at_ - start));
  }

  std::string quoted() {
    std::string value;
    ++at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      char c = text_[at_++];
      if (c == '\n') ++line_;
      if (c == '\\' && at_ < text_.size()) {
        c = text_[at_++];
        if (c == 'n') c = '\n';
        if (c == 't') c = '\t';
      }
      value.push_back(c);
    }
    if (at_ >= text_.size()) {
      throw MLModelError(
          MLModelErrorKind::io,
          origin_ + " line " + platform::text::integerText(line_) + ": unterminated string");
    }
    ++at_;
    return value;
  }

  std::string_view text_;
  const std::string& origin_;
  std::size_t at_ = 0;
  int line_ = 1;
};

std::optional<double> milNumberValue(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  double value = 0;
  if (text == "inf") {
    value = std::numeric_limits<double>::infinity();
  } else if (text == "nan") {
    value = std::numeric_limits<double>::quiet_NaN();
  } else if (text == "true" || text == "false") {
    value = text == "true" ? 1 : 0;
  } else {
    auto format = std::chars_format::general;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      text.remove_prefix(2);
      format = std::chars_format::hex;
    }
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, format);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  return negative ? -value : value;
}

class MilParser {
 public:
  MilParser(std::vector<MilToken> tokens, const std::string& origin)
      : tokens_(std::move(tokens)), origin_(origin) {}

  MilProgram program() {
    MilProgram result;
    expectWord("program");
    expect("(");
    result.version = take(MilToken::Kind::number, "a program version").text;
    expect(")");
    if (is("[")) skipAttributes();
    expect("{");
    while (!is("}")) result.functions.push_back(function());
    expect("}");
    if (current().kind != MilToken::Kind::end) fail("text after the program");
    return result;
  }

 private:
  const MilToken& current() const { return tokens_[at_]; }
  const MilToken& ahead(std::size_t n) const {
    return tokens_[std::min(at_ + n, tokens_.size() - 1)];
  }
  bool is(std::string_view mark) const {
    return current().kind == MilToken::Kind::punctuation && current().text == mark;
  }
  bool isAhead(std::size_t n, std::string_view mark) const {
    return ahead(n).kind == MilToken::Kind::punctuation && ahead(n).text == mark;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw MLModelError(MLModelErrorKind::io, "Invalid program " + origin_ + " line " +
                                                 platform::text::integerText(current().line) +
                                                 ": " + what);
  }

  void expect(std::string_view mark) {
    if (!is(mark)) fail("expected \"" + std::string(mark) + "\"");
    ++at_;
  }
  bool accept(std::string_view mark) {
    if (!is(mark)) return false;
    ++at_;
    return true;
  }
  void expectWord(std::string_view word) {
    if (current().kind != MilToken::Kind::identifier || current().text != word) {
      fail("expected \"" + std::string(word) + "\"");
    }
    ++at_;
  }
  const MilToken& take(MilToken::Kind kind, const char* what) {
    if (current().kind != kind) fail(std::string("expected ") + what);
    return tokens_[at_++];
  }
  std::string identifier(const char* what) { return take(MilToken::Kind::identifier, what).text; }

  struct Depth {
    explicit Depth(MilParser& parser) : parser_(parser) {
      if (++parser_.depth_ > kMilMaxNesting) parser_.fail("nesting too deep");
    }
    ~Depth() { --parser_.depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;
    MilParser& parser_;
  };

  MilFunction function() {
    MilFunction result;
    expectWord("func");
    result.name = identifier("a function name");
    expect("<");
    result.opset = identifier("an opset name");
    expect(">");
    expect("(");
    if (!is(")")) {
      do {
        MilNamedType input;
        input.type = type();
        input.name = identifier("an input name");
        result.inputs.push_back(std::move(input));
      } while (accept(","));
    }
    expect(")");
    if (is("[")) skipAttributes();
    expect("{");
    while (!is("}")) result.operations.push_back(operation());
    expect("}");
    expect("->");
    expect("(");
    if (!is(")")) {
      do {
        result.outputs.push_back(identifier("an output name"));
      } while (accept(","));
    }
    expect(")");
    expect(";");
    return result;
  }

  MilOperation operation() {
    MilOperation result;
    result.line = current().line;
    // An operation without outputs (write_state) starts with its name and "(".
    if (!isAhead(1, "(")) {
      do {
        MilNamedType output;
        output.type = type();
        output.name = identifier("an output name");
        result.outputs.push_back(std::move(output));
      } while (accept(","));
      expect("=");
    }
    result.type = identifier("an operation");
    expect("(");
    if (!is(")")) {
      do {
        std::string name = identifier("an argument name");
        expect("=");
        MilArgument argument;
        if (accept("(")) {
          argument.isList = true;
          if (!is(")")) {
            do {
              argument.bindings.push_back(binding());
            } while (accept(","));
          }
          expect(")");
        } else {
          argument.bindings.push_back(binding());
        }
        if (!result.inputs.emplace(std::move(name), std::move(argument)).second) {
          fail("an argument given twice");
        }
      } while (accept(","));
    }
    expect(")");
    if (accept("[")) {
      do {
        std::string name = identifier("an attribute name");
        expect("=");
        MilLiteral value = literal();
        result.attributes.insert_or_assign(std::move(name), std::move(value));
      } while (accept(","));
      expect("]");
    }
    if (is("{")) {
      throw MLModelError(MLModelErrorKind::customLayer,
                         "The program " + origin_ + " line " +
                             platform::text::integerText(result.line) +
                             " holds a control-flow block (" + result.type +
                             "); control flow is not supported here");
    }
    expect(";");
    return result;
  }

  MilBinding binding() {
    MilBinding result;
    if (current().kind == MilToken::Kind::identifier && !isAhead(1, "(") && !isAhead(1, "<")) {
      result.variable = identifier("a variable");
    } else {
      result.literal = literal();
    }
    return result;
  }

  // "[name = literal, ...]" of a program or function: build information and shape hints this
  // runtime takes from the description instead.
  void skipAttributes() {
    expect("[");
    do {
      identifier("an attribute name");
      expect("=");
      literal();
    } while (accept(","));
    expect("]");
  }

  MilType type() {
    const Depth depth(*this);
    const std::string name = identifier("a type");
    MilType result;
    if (name == "tensor") {
      expect("<");
      result.dataType = dataType(identifier("an element type"));
      expect(",");
      if (accept("*")) {
        result.rankKnown = false;
      } else {
        expect("[");
        if (!is("]")) {
          do {
            if (accept("?")) {
              result.shape.push_back(-1);
            } else {
              result.shape.push_back(dimension());
            }
          } while (accept(","));
        }
        expect("]");
      }
      expect(">");
    } else if (name == "state") {
      expect("<");
      result = type();
      result.kind = MilType::Kind::state;
      expect(">");
    } else if (const auto scalar = milDataTypeNamed(name)) {
      result.dataType = *scalar;
    } else {
      result.kind = MilType::Kind::other;
      if (accept("<")) {
        do {
          typeArgument();
        } while (accept(","));
        expect(">");
      }
    }
    return result;
  }

  // One argument of a container type: a type, a shape, an open size or a number.
  void typeArgument() {
    const Depth depth(*this);
    if (accept("?") || accept("*")) return;
    if (current().kind == MilToken::Kind::number) {
      ++at_;
      return;
    }
    if (accept("[")) {
      if (!is("]")) {
        do {
          if (!accept("?")) take(MilToken::Kind::number, "a dimension");
        } while (accept(","));
      }
      expect("]");
      return;
    }
    type();
  }

  std::int64_t dimension() {
    const std::string& text = take(MilToken::Kind::number, "a dimension").text;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
      --at_;
      fail("a dimension that is not a size");
    }
    return value;
  }

  MilDataType dataType(const std::string& name) {
    const auto found = milDataTypeNamed(name);
    if (!found) fail("unknown element type " + name);
    return *found;
  }

  MilLiteral literal() {
    const Depth depth(*this);
    MilLiteral result;
    result.type = type();
    expect("(");
    if (current().kind == MilToken::Kind::identifier && current().text == "BLOBFILE") {
      ++at_;
      result.blob = blobReference();
    } else if (!is(")")) {
      value(result);
    }
    expect(")");
    return result;
  }

  MilLiteral::Blob blobReference() {
    MilLiteral::Blob blob;
    expect("(");
    do {
      const std::string name = identifier("\"path\" or \"offset\"");
      expect("=");
      const MilLiteral part = literal();
      if (name == "path" && part.strings.size() == 1) {
        blob.path = part.strings.front();
      } else if (name == "offset" && part.numbers.size() == 1 && part.numbers.front() >= 0 &&
                 part.numbers.front() < 0x1p63) {
        blob.offset = static_cast<std::uint64_t>(part.numbers.front());
      } else {
        fail("a weight reference needs a path and an offset");
      }
    } while (accept(","));
    expect(")");
    if (blob.path.empty()) fail("a weight reference without a path");
    return blob;
  }

  // The contents of a literal: a number, string or boolean, or brackets of them at any depth,
  // read in order into one flat list.
  void value(MilLiteral& into) {
    const Depth depth(*this);
    if (accept("[") || accept("(") || accept("{")) {
      const std::string close = tokens_[at_ - 1].text == "["   ? "]"
                                : tokens_[at_ - 1].text == "(" ? ")"
                                                               : "}";
      if (!is(close)) {
        do {
          value(into);
        } while (accept(","));
      }
      expect(close);
      return;
    }
    const MilToken& token = current();
    if (token.kind == MilToken::Kind::string) {
      into.strings.push_back(token.text);
    } else if (token.kind == MilToken::Kind::number ||
               (token.kind == MilToken::Kind::identifier &&
                (token.text == "true" || token.text == "false" || token.text == "inf" ||
                 token.text == "nan"))) {
      const auto number = milNumberValue(token.text);
      if (!number) fail("a number that cannot be read: " + token.text);
      into.numbers.push_back(*number);
    } else {
      fail("expected a value");
    }
    ++at_;
  }

  std::vector<MilToken> tokens_;
  const std::string& origin_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

MilProgram parseMilProgram(std::string_view text, const std::string& origin) {
  return MilParser(MilLexer(text, origin).tokens(), origin).program();
}

}  // namespace platform::ml::coreml
