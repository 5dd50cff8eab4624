#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error/error.h"

// A thin RAII layer over yyjson: documents own their memory; values are views that stay valid
// while their document lives. Callers never see yyjson's own types.
namespace platform::json {

enum class JsonErrorKind { invalidJson, io };

class JsonError : public KindedError<JsonErrorKind> {
 public:
  using KindedError::KindedError;
};

class JsonValue;

// Read side: an immutable parsed document.
class JsonDocument {
 public:
  // The deepest nesting of arrays and objects a document may have. yyjson reads without
  // recursion, but the readers above it walk nested values recursively: a deeper document
  // would take them past the end of the stack, so it is refused as not JSON.
  static constexpr std::size_t kMaxDepth = 128;

  // Throws JsonError(invalidJson) with yyjson's message and byte position, or for a document
  // nested deeper than kMaxDepth.
  static JsonDocument parse(std::string_view text);
  // Throws JsonError(io) when the file cannot be read, JsonError(invalidJson) when it is not JSON.
  static JsonDocument parseFile(const std::string& path);

  JsonDocument(JsonDocument&&) noexcept;
  JsonDocument& operator=(JsonDocument&&) noexcept;
  ~JsonDocument();

  JsonValue root() const;

 private:
  struct Impl;
  explicit JsonDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// A view of one value inside a JsonDocument. A default-constructed view (or the result of a
// missing member) is "absent": isAbsent() is true and every typed read answers none.
class JsonValue {
 public:
  JsonValue() = default;

  bool isAbsent() const { return value_ == nullptr; }
  bool isNull() const;
  bool isBool() const;
  bool isNumber() const;   // integer or real
  bool isInteger() const;  // signed or unsigned integer
  bool isString() const;
  bool isArray() const;
  bool isObject() const;

  std::optional<bool> asBool() const;
  std::optional<std::int64_t> asInt() const;  // integers only (an unsigned above INT64_MAX: none)
  std::optional<double> asDouble() const;     // any number
  std::optional<std::string> asString() const;

  // Object member by key (absent when not an object or no such member).
  JsonValue operator[](std::string_view key) const;
  // Array element by index (absent when not an array or out of range).
  JsonValue operator[](std::size_t index) const;
  // Number of array elements or object members; 0 otherwise.
  std::size_t size() const;
  // Array elements in order (empty when not an array).
  std::vector<JsonValue> elements() const;
  // Object members in document order (empty when not an object).
  std::vector<std::pair<std::string, JsonValue>> members() const;

  // Compact JSON text of this value.
  std::string serialize() const;

 private:
  friend class JsonDocument;
  friend class JsonBuilder;  // copyOf reads the exact number kind
  explicit JsonValue(void* value) : value_(value) {}
  void* value_ = nullptr;  // yyjson_val*
};

// Write side: a value tree built in memory and serialized.
class JsonBuilder {
 public:
  static JsonBuilder null();
  static JsonBuilder boolean(bool value);
  static JsonBuilder integer(std::int64_t value);
  static JsonBuilder number(double value);
  static JsonBuilder string(std::string value);
  static JsonBuilder array();
  static JsonBuilder object();
  // A deep copy of a parsed value, so read documents can be edited and written back.
  static JsonBuilder copyOf(const JsonValue& value);

  // Appends to an array; throws std::logic_error when this is not an array.
  JsonBuilder& append(JsonBuilder element);
  // Sets (replacing) an object member, keeping first-insertion order; throws std::logic_error
  // when this is not an object.
  JsonBuilder& set(std::string key, JsonBuilder value);

  // JSON text; `pretty` indents with two spaces. Non-finite numbers are written as null.
  std::string serialize(bool pretty = false) const;

  JsonBuilder(const JsonBuilder&);
  JsonBuilder(JsonBuilder&&) noexcept;
  JsonBuilder& operator=(const JsonBuilder&);
  JsonBuilder& operator=(JsonBuilder&&) noexcept;
  ~JsonBuilder();

 private:
  struct Node;
  explicit JsonBuilder(std::unique_ptr<Node> node);
  std::unique_ptr<Node> node_;
};

}  // namespace platform::json
