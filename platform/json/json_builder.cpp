#include <yyjson.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "platform/json/json.h"
#include "platform/json/json_text_deleter.h"

namespace platform::json {
namespace {

struct MutableDocumentDeleter {
  void operator()(yyjson_mut_doc* document) const { yyjson_mut_doc_free(document); }
};

yyjson_mut_val* checked(yyjson_mut_val* value) {
  if (value == nullptr) throw std::bad_alloc();
  return value;
}

}  // namespace

struct JsonBuilder::Node {
  using Array = std::vector<JsonBuilder>;
  using Object = std::vector<std::pair<std::string, JsonBuilder>>;
  // Unsigned integers only come from copies of parsed documents (above INT64_MAX).
  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      value;

  // A moved-from builder has no node and writes as null.
  static yyjson_mut_val* toMutable(yyjson_mut_doc* document, const JsonBuilder& builder) {
    if (!builder.node_) return checked(yyjson_mut_null(document));
    return builder.node_->toMutable(document);
  }

  yyjson_mut_val* toMutable(yyjson_mut_doc* document) const {
    return std::visit(
        [document](const auto& content) -> yyjson_mut_val* {
          using Content = std::decay_t<decltype(content)>;
          if constexpr (std::is_same_v<Content, std::nullptr_t>) {
            return checked(yyjson_mut_null(document));
          } else if constexpr (std::is_same_v<Content, bool>) {
            return checked(yyjson_mut_bool(document, content));
          } else if constexpr (std::is_same_v<Content, std::int64_t>) {
            return checked(yyjson_mut_sint(document, content));
          } else if constexpr (std::is_same_v<Content, std::uint64_t>) {
            return checked(yyjson_mut_uint(document, content));
          } else if constexpr (std::is_same_v<Content, double>) {
            return checked(yyjson_mut_real(document, content));
          } else if constexpr (std::is_same_v<Content, std::string>) {
            // The builder outlives the document, so the text need not be copied.
            return checked(yyjson_mut_strn(document, content.data(), content.size()));
          } else if constexpr (std::is_same_v<Content, Array>) {
            yyjson_mut_val* array = checked(yyjson_mut_arr(document));
            for (const JsonBuilder& element : content) {
              if (!yyjson_mut_arr_append(array, toMutable(document, element))) {
                throw std::bad_alloc();
              }
            }
            return array;
          } else {
            yyjson_mut_val* object = checked(yyjson_mut_obj(document));
            for (const auto& [key, member] : content) {
              yyjson_mut_val* keyValue = checked(yyjson_mut_strn(document, key.data(), key.size()));
              if (!yyjson_mut_obj_add(object, keyValue, toMutable(document, member))) {
                throw std::bad_alloc();
              }
            }
            return object;
          }
        },
        value);
  }
};

JsonBuilder::JsonBuilder(std::unique_ptr<Node> node) : node_(std::move(node)) {}

JsonBuilder JsonBuilder::null() { return JsonBuilder(std::make_unique<Node>(Node{nullptr})); }
JsonBuilder JsonBuilder::boolean(bool value) {
  return JsonBuilder(std::make_unique<Node>(Node{value}));
}
JsonBuilder JsonBuilder::integer(std::int64_t value) {
  return JsonBuilder(std::make_unique<Node>(Node{value}));
}
JsonBuilder JsonBuilder::number(double value) {
  return JsonBuilder(std::make_unique<Node>(Node{value}));
}
JsonBuilder JsonBuilder::string(std::string value) {
  return JsonBuilder(std::make_unique<Node>(Node{std::move(value)}));
}
JsonBuilder JsonBuilder::array() {
  return JsonBuilder(std::make_unique<Node>(Node{Node::Array{}}));
}
JsonBuilder JsonBuilder::object() {
  return JsonBuilder(std::make_unique<Node>(Node{Node::Object{}}));
}

JsonBuilder JsonBuilder::copyOf(const JsonValue& value) {
  yyjson_val* source = static_cast<yyjson_val*>(value.value_);
  if (yyjson_is_bool(source)) return boolean(yyjson_get_bool(source));
  if (yyjson_is_sint(source)) return integer(yyjson_get_sint(source));
  if (yyjson_is_uint(source)) {
    return JsonBuilder(std::make_unique<Node>(Node{yyjson_get_uint(source)}));
  }
  if (yyjson_is_real(source)) return number(yyjson_get_real(source));
  if (yyjson_is_str(source)) return string(*value.asString());
  if (yyjson_is_arr(source)) {
    JsonBuilder copy = array();
    for (const JsonValue& element : value.elements()) copy.append(copyOf(element));
    return copy;
  }
  if (yyjson_is_obj(source)) {
    // Appended directly: set() would drop a repeated key that the parsed document kept.
    JsonBuilder copy = object();
    auto& members = std::get<Node::Object>(copy.node_->value);
    for (auto& [key, member] : value.members()) members.emplace_back(key, copyOf(member));
    return copy;
  }
  return null();
}

JsonBuilder& JsonBuilder::append(JsonBuilder element) {
  auto* elements = node_ ? std::get_if<Node::Array>(&node_->value) : nullptr;
  if (elements == nullptr) throw std::logic_error("JsonBuilder::append needs an array.");
  elements->push_back(std::move(element));
  return *this;
}

JsonBuilder& JsonBuilder::set(std::string key, JsonBuilder value) {
  auto* members = node_ ? std::get_if<Node::Object>(&node_->value) : nullptr;
  if (members == nullptr) throw std::logic_error("JsonBuilder::set needs an object.");
  const auto existing = std::find_if(members->begin(), members->end(),
                                     [&key](const auto& member) { return member.first == key; });
  if (existing != members->end()) {
    existing->second = std::move(value);
  } else {
    members->emplace_back(std::move(key), std::move(value));
  }
  return *this;
}

std::string JsonBuilder::serialize(bool pretty) const {
  const std::unique_ptr<yyjson_mut_doc, MutableDocumentDeleter> document(
      yyjson_mut_doc_new(nullptr));
  if (!document) throw std::bad_alloc();
  yyjson_mut_doc_set_root(document.get(), Node::toMutable(document.get(), *this));

  yyjson_write_flag flags = YYJSON_WRITE_INF_AND_NAN_AS_NULL;
  if (pretty) flags |= YYJSON_WRITE_PRETTY_TWO_SPACES;
  yyjson_write_err error{};
  std::size_t length = 0;
  const std::unique_ptr<char, JsonTextDeleter> text(
      yyjson_mut_write_opts(document.get(), flags, nullptr, &length, &error));
  if (!text) {
    if (error.code == YYJSON_WRITE_ERROR_INVALID_STRING) {
      throw JsonError(JsonErrorKind::invalidJson, "A text to write as JSON is not valid UTF-8.");
    }
    throw JsonError(JsonErrorKind::invalidJson,
                    "Could not write JSON: " + std::string(error.msg) + ".");
  }
  return std::string(text.get(), length);
}

JsonBuilder::JsonBuilder(const JsonBuilder& other)
    : node_(other.node_ ? std::make_unique<Node>(*other.node_) : nullptr) {}
JsonBuilder::JsonBuilder(JsonBuilder&&) noexcept = default;
JsonBuilder& JsonBuilder::operator=(const JsonBuilder& other) {
  if (this != &other) node_ = other.node_ ? std::make_unique<Node>(*other.node_) : nullptr;
  return *this;
}
JsonBuilder& JsonBuilder::operator=(JsonBuilder&&) noexcept = default;
JsonBuilder::~JsonBuilder() = default;

}  // namespace platform::json
