#include <yyjson.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/files/read_file.h"
#include "platform/json/json.h"
#include "platform/json/json_text_deleter.h"

namespace platform::json {
namespace {

yyjson_val* raw(void* value) { return static_cast<yyjson_val*>(value); }

struct DocumentDeleter {
  void operator()(yyjson_doc* document) const { yyjson_doc_free(document); }
};

// An array or object being walked, with its place among its children.
class OpenContainer {
 public:
  explicit OpenContainer(yyjson_val* container) : isObject_(yyjson_is_obj(container)) {
    if (isObject_) {
      yyjson_obj_iter_init(container, &members_);
    } else {
      yyjson_arr_iter_init(container, &elements_);
    }
  }

  // The next element or member value; null after the last.
  yyjson_val* next() {
    if (!isObject_) return yyjson_arr_iter_next(&elements_);
    yyjson_val* key = yyjson_obj_iter_next(&members_);
    return key == nullptr ? nullptr : yyjson_obj_iter_get_val(key);
  }

 private:
  bool isObject_;
  yyjson_arr_iter elements_{};
  yyjson_obj_iter members_{};
};

// Walks without recursion, so that the check itself cannot run out of stack.
bool nestsDeeperThan(yyjson_val* root, std::size_t limit) {
  if (!yyjson_is_ctn(root)) return false;
  std::vector<OpenContainer> open;
  open.emplace_back(root);
  while (!open.empty()) {
    yyjson_val* child = open.back().next();
    if (child == nullptr) {
      open.pop_back();
    } else if (yyjson_is_ctn(child)) {
      if (open.size() >= limit) return true;
      open.emplace_back(child);
    }
  }
  return false;
}

}  // namespace

struct JsonDocument::Impl {
  std::unique_ptr<yyjson_doc, DocumentDeleter> document;
};

JsonDocument::JsonDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsonDocument::JsonDocument(JsonDocument&&) noexcept = default;
JsonDocument& JsonDocument::operator=(JsonDocument&&) noexcept = default;
JsonDocument::~JsonDocument() = default;

JsonDocument JsonDocument::parse(std::string_view text) {
  yyjson_read_err error{};
  // Without YYJSON_READ_INSITU the reader only reads the text, whatever its signature says.
  yyjson_doc* document = yyjson_read_opts(const_cast<char*>(text.data()), text.size(),
                                          YYJSON_READ_NOFLAG, nullptr, &error);
  if (document == nullptr) {
    throw JsonError(JsonErrorKind::invalidJson,
                    "The text is not valid JSON: " + std::string(error.msg) + " at byte " +
                        std::to_string(error.pos) + ".");
  }
  auto impl = std::make_unique<Impl>(Impl{{document, DocumentDeleter{}}});
  if (nestsDeeperThan(yyjson_doc_get_root(document), kMaxDepth)) {
    throw JsonError(JsonErrorKind::invalidJson,
                    "The JSON text nests arrays and objects deeper than " +
                        std::to_string(kMaxDepth) + " levels.");
  }
  return JsonDocument(std::move(impl));
}

JsonDocument JsonDocument::parseFile(const std::string& path) {
  std::error_code error;
  const std::optional<std::string> contents = files::readWholeFile(path, error);
  if (!contents) {
    throw JsonError(JsonErrorKind::io, "Could not read \"" + path + "\": " + error.message());
  }
  try {
    return parse(*contents);
  } catch (const JsonError& error) {
    throw JsonError(JsonErrorKind::invalidJson, "\"" + path + "\": " + error.what());
  }
}

JsonValue JsonDocument::root() const {
  return JsonValue(yyjson_doc_get_root(impl_->document.get()));
}

bool JsonValue::isNull() const { return yyjson_is_null(raw(value_)); }
bool JsonValue::isBool() const { return yyjson_is_bool(raw(value_)); }
bool JsonValue::isNumber() const { return yyjson_is_num(raw(value_)); }
bool JsonValue::isInteger() const { return yyjson_is_int(raw(value_)); }
bool JsonValue::isString() const { return yyjson_is_str(raw(value_)); }
bool JsonValue::isArray() const { return yyjson_is_arr(raw(value_)); }
bool JsonValue::isObject() const { return yyjson_is_obj(raw(value_)); }

std::optional<bool> JsonValue::asBool() const {
  if (!isBool()) return std::nullopt;
  return yyjson_get_bool(raw(value_));
}

std::optional<std::int64_t> JsonValue::asInt() const {
  if (yyjson_is_sint(raw(value_))) return yyjson_get_sint(raw(value_));
  if (yyjson_is_uint(raw(value_))) {
    const std::uint64_t value = yyjson_get_uint(raw(value_));
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

std::optional<double> JsonValue::asDouble() const {
  if (!isNumber()) return std::nullopt;
  return yyjson_get_num(raw(value_));
}

std::optional<std::string> JsonValue::asString() const {
  if (!isString()) return std::nullopt;
  return std::string(yyjson_get_str(raw(value_)), yyjson_get_len(raw(value_)));
}

JsonValue JsonValue::operator[](std::string_view key) const {
  return JsonValue(yyjson_obj_getn(raw(value_), key.data(), key.size()));
}

JsonValue JsonValue::operator[](std::size_t index) const {
  return JsonValue(yyjson_arr_get(raw(value_), index));
}

std::size_t JsonValue::size() const {
  if (isArray()) return yyjson_arr_size(raw(value_));
  if (isObject()) return yyjson_obj_size(raw(value_));
  return 0;
}

std::vector<JsonValue> JsonValue::elements() const {
  std::vector<JsonValue> result;
  yyjson_arr_iter iterator;
  if (!yyjson_arr_iter_init(raw(value_), &iterator)) return result;
  result.reserve(yyjson_arr_size(raw(value_)));
  while (yyjson_val* element = yyjson_arr_iter_next(&iterator))
    result.push_back(JsonValue(element));
  return result;
}

std::vector<std::pair<std::string, JsonValue>> JsonValue::members() const {
  std::vector<std::pair<std::string, JsonValue>> result;
  yyjson_obj_iter iterator;
  if (!yyjson_obj_iter_init(raw(value_), &iterator)) return result;
  result.reserve(yyjson_obj_size(raw(value_)));
  while (yyjson_val* key = yyjson_obj_iter_next(&iterator)) {
    result.emplace_back(std::string(yyjson_get_str(key), yyjson_get_len(key)),
                        JsonValue(yyjson_obj_iter_get_val(key)));
  }
  return result;
}

std::string JsonValue::serialize() const {
  if (isAbsent()) throw std::logic_error("An absent JSON value has no text.");
  yyjson_write_err error{};
  std::size_t length = 0;
  const std::unique_ptr<char, JsonTextDeleter> text(
      yyjson_val_write_opts(raw(value_), YYJSON_WRITE_NOFLAG, nullptr, &length, &error));
  if (!text) {
    throw JsonError(JsonErrorKind::invalidJson,
                    "Could not write JSON: " + std::string(error.msg) + ".");
  }
  return std::string(text.get(), length);
}

}  // namespace platform::json
