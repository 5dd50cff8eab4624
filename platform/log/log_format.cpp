#include "platform/log/log_format.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace platform::log {

namespace {

constexpr std::string_view kMismatch = "<?>";
constexpr std::string_view kRedacted = "<private>";
// Bounds widths and precisions, so a stray "%.*f" fed a huge number cannot make a huge message.
constexpr int kMaximumFieldSize = 1024;

// printf writes numbers in the C locale here, as the unified log does, even after the
// application framework adopted the user's locale for the process.
class ScopedCLocale {
 public:
  ScopedCLocale() : previous_(cLocale() == nullptr ? nullptr : uselocale(cLocale())) {}
  ~ScopedCLocale() {
    if (previous_ != nullptr) uselocale(previous_);
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  static locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
  }

  locale_t previous_;
};

struct Directive {
  bool markedPublic = false;
  bool markedPrivate = false;
  bool asBool = false;
  std::string flags;
  std::optional<int> width;
  bool widthFromArgument = false;
  std::optional<int> precision;
  bool precisionFromArgument = false;
  char conversion = 0;
};

// The field of one conversion once '*' widths and precisions are resolved.
struct Field {
  std::string flags;
  std::optional<int> width;
  std::optional<int> precision;

  bool leftAligned() const { return flags.find('-') != std::string::npos; }
};

enum class ConversionClass { signedInteger, unsignedInteger, floating, string, object };

std::optional<ConversionClass> classify(char conversion) {
  switch (conversion) {
    case 'd':
    case 'i':
      return ConversionClass::signedInteger;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      return ConversionClass::unsignedInteger;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return ConversionClass::floating;
    case 's':
      return ConversionClass::string;
    case '@':
      return ConversionClass::object;
    default:
      return std::nullopt;
  }
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void readAnnotations(std::string_view annotations, Directive& directive) {
  while (!annotations.empty()) {
    const auto comma = annotations.find(',');
    const std::string_view word = trimmed(annotations.substr(0, comma));
    if (word == "public") directive.markedPublic = true;
    if (word == "private") directive.markedPrivate = true;
    if (word == "bool") directive.asBool = true;
    if (comma == std::string_view::npos) break;
    annotations.remove_prefix(comma + 1);
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<int> readNumber(std::string_view format, std::size_t& position) {
  if (position >= format.size() || !isDigit(format[position])) return std::nullopt;
  int value = 0;
  while (position < format.size() && isDigit(format[position])) {
    value = std::min(value * 10 + (format[position] - '0'), kMaximumFieldSize);
    ++position;
  }
  return value;
}

// Reads the directive that starts just after a '%' at `position` and moves `position` past what
// it consumed. Nothing when the text there is not a conversion this formatter prints; the
// caller then copies the consumed text through as it stands.
std::optional<Directive> readDirective(std::string_view format, std::size_t& position) {
  constexpr std::string_view kFlags = "-+ #0'";
  constexpr std::string_view kLengthModifiers = "hlqLzjt";
  const auto at = [&](std::string_view set) {
    return position < format.size() && set.find(format[position]) != std::string_view::npos;
  };

  Directive directive;
  if (at("{")) {
    const auto close = format.find('}', position);
    if (close == std::string_view::npos) return std::nullopt;
    readAnnotations(format.substr(position + 1, close - position - 1), directive);
    position = close + 1;
  }
  while (at(kFlags)) directive.flags += format[position++];
  if (at("*")) {
    directive.widthFromArgument = true;
    ++position;
  } else {
    directive.width = readNumber(format, position);
  }
  if (at(".")) {
    ++position;
    if (at("*")) {
      directive.precisionFromArgument = true;
      ++position;
    } else {
      directive.precision = readNumber(format, position).value_or(0);
    }
  }
  while (at(kLengthModifiers)) ++position;
  if (position >= format.size()) return std::nullopt;
  directive.conversion = format[position++];
  if (!classify(directive.conversion)) return std::nullopt;
  return directive;
}

class ArgumentCursor {
 public:
  explicit ArgumentCursor(std::span<const LogArgument> arguments) : arguments_(arguments) {}

  const LogArgument::Value* next() {
    if (next_ >= arguments_.size()) return nullptr;
    return &arguments_[next_++].value();
  }

 private:
  std::span<const LogArgument> arguments_;
  std::size_t next_ = 0;
};

std::optional<std::int64_t> asSigned(const LogArgument::Value& value) {
  if (const auto* v = std::get_if<std::int64_t>(&value)) return *v;
  if (const auto* v = std::get_if<std::uint64_t>(&value)) return static_cast<std::int64_t>(*v);
  if (const auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  return std::nullopt;
}

std::optional<std::uint64_t> asUnsigned(const LogArgument::Value& value) {
  if (const auto* v = std::get_if<std::uint64_t>(&value)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&value)) return static_cast<std::uint64_t>(*v);
  if (const auto* v = std::get_if<bool>(&value)) return *v ? 1 : 0;
  return std::nullopt;
}

std::optional<double> asDouble(const LogArgument::Value& value) {
  if (const auto* v = std::get_if<double>(&value)) return *v;
  if (const auto* v = std::get_if<std::int64_t>(&value)) return static_cast<double>(*v);
  if (const auto* v = std::get_if<std::uint64_t>(&value)) return static_cast<double>(*v);
  return std::nullopt;
}

// A width or precision taken from the arguments; nothing when the argument is not an integer.
std::optional<std::int64_t> nextFieldSize(ArgumentCursor& arguments) {
  const LogArgument::Value* value = arguments.next();
  if (value == nullptr || std::holds_alternative<bool>(*value)) return std::nullopt;
  return asSigned(*value);
}

int clampedFieldSize(std::int64_t size) {
  return static_cast<int>(std::min<std::int64_t>(size, kMaximumFieldSize));
}

template <typename Number>
std::string printNumber(const Field& field, std::string_view lengthModifier, char conversion,
                        Number value) {
  std::string printfFormat(1, '%');
  printfFormat += field.flags;
  if (field.width) printfFormat += std::to_string(*field.width);
  if (field.precision) {
    printfFormat += '.';
    printfFormat += std::to_string(*field.precision);
  }
  printfFormat += lengthModifier;
  printfFormat += conversion;

  char buffer[128];
  const int length = std::snprintf(buffer, sizeof buffer, printfFormat.c_str(), value);
  if (length < 0) return std::string(kMismatch);
  if (static_cast<std::size_t>(length) < sizeof buffer) return std::string(buffer, length);
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, printfFormat.c_str(), value);
  return text;
}

// Cuts `text` to at most `precision` bytes without splitting a UTF-8 sequence, then pads it to
// the field's width.
std::string fitText(std::string_view text, const Field& field) {
  if (field.precision && text.size() > static_cast<std::size_t>(*field.precision)) {
    std::size_t end = static_cast<std::size_t>(*field.precision);
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text = text.substr(0, end);
  }
  const std::size_t width = static_cast<std::size_t>(field.width.value_or(0));
  if (text.size() >= width) return std::string(text);
  const std::string padding(width - text.size(), ' ');
  return field.leftAligned() ? std::string(text) + padding : padding + std::string(text);
}

// Any value printed as an object prints as its description.
std::string describe(const LogArgument::Value& value) {
  if (const auto* v = std::get_if<std::string_view>(&value)) return std::string(*v);
  if (const auto* v = std::get_if<bool>(&value)) return *v ? "true" : "false";
  if (const auto* v = std::get_if<std::int64_t>(&value)) return std::to_string(*v);
  if (const auto* v = std::get_if<std::uint64_t>(&value)) return std::to_string(*v);
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(value));
  return std::string(buffer, result.ptr);
}

std::optional<std::string> printValue(const Directive& directive, const Field& field,
                                      const LogArgument::Value& value) {
  if (directive.asBool) {
    const auto truth = asSigned(value);
    if (!truth) return std::nullopt;
    return *truth != 0 ? "true" : "false";
  }
  switch (*classify(directive.conversion)) {
    case ConversionClass::signedInteger: {
      const auto number = asSigned(value);
      if (!number) return std::nullopt;
      return printNumber(field, "ll", directive.conversion, static_cast<long long>(*number));
    }
    case ConversionClass::unsignedInteger: {
      const auto number = asUnsigned(value);
      if (!number) return std::nullopt;
      return printNumber(field, "ll", directive.conversion,
                         static_cast<unsigned long long>(*number));
    }
    case ConversionClass::floating: {
      const auto number = asDouble(value);
      if (!number) return std::nullopt;
      return printNumber(field, "", directive.conversion, *number);
    }
    case ConversionClass::string: {
      const auto* text = std::get_if<std::string_view>(&value);
      if (text == nullptr) return std::nullopt;
      return fitText(*text, field);
    }
    case ConversionClass::object:
      return fitText(describe(value), field);
  }
  return std::nullopt;
}

bool isPrivate(const Directive& directive) {
  if (directive.markedPrivate) return true;
  if (directive.markedPublic) return false;
  const auto kind = classify(directive.conversion);
  return kind == ConversionClass::string || kind == ConversionClass::object;
}

std::string render(const Directive& directive, ArgumentCursor& arguments, Redaction redaction) {
  Field field{directive.flags, directive.width, directive.precision};
  bool fieldSizesValid = true;
  if (directive.widthFromArgument) {
    const auto width = nextFieldSize(arguments);
    if (!width) {
      fieldSizesValid = false;
    } else if (*width < 0) {
      // As in printf: a negative width asks for left alignment.
      field.flags += '-';
      field.width = *width < -kMaximumFieldSize ? kMaximumFieldSize : static_cast<int>(-*width);
    } else {
      field.width = clampedFieldSize(*width);
    }
  }
  if (directive.precisionFromArgument) {
    const auto precision = nextFieldSize(arguments);
    if (!precision) {
      fieldSizesValid = false;
    } else if (*precision >= 0) {
      field.precision = clampedFieldSize(*precision);
    }
  }
  const LogArgument::Value* value = arguments.next();
  if (!fieldSizesValid || value == nullptr) return std::string(kMismatch);

  const auto text = printValue(directive, field, *value);
  if (!text) return std::string(kMismatch);
  if (redaction == Redaction::redactPrivate && isPrivate(directive)) return std::string(kRedacted);
  return *text;
}

}  // namespace

std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments,
                             Redaction redaction) {
  const ScopedCLocale cLocale;
  ArgumentCursor cursor(arguments);
  std::string message;
  message.reserve(format.size());
  std::size_t position = 0;
  while (position < format.size()) {
    const auto percent = format.find('%', position);
    message.append(format.substr(position, percent - position));
    if (percent == std::string_view::npos) break;
    position = percent + 1;
    if (position < format.size() && format[position] == '%') {
      message += '%';
      ++position;
      continue;
    }
    const auto directive = readDirective(format, position);
    if (directive) {
      message += render(*directive, cursor, redaction);
    } else {
      message.append(format.substr(percent, position - percent));
    }
  }
  return message;
}

}  // namespace platform::log
