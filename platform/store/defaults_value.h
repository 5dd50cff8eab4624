#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace platform::store {

struct DefaultsValue;

using DefaultsData = std::vector<std::uint8_t>;
using DefaultsArray = std::vector<DefaultsValue>;
using DefaultsDictionary = std::map<std::string, DefaultsValue>;

// One stored value of the user defaults: the property-list kinds the application keeps
// (Booleans, integers, doubles, strings, raw data, arrays and dictionaries of them).
struct DefaultsValue {
  using Storage = std::variant<bool, std::int64_t, double, std::string, DefaultsData, DefaultsArray,
                               DefaultsDictionary>;
  Storage storage;

  DefaultsValue() : storage(false) {}
  DefaultsValue(bool value) : storage(value) {}
  DefaultsValue(int value) : storage(std::int64_t{value}) {}
  DefaultsValue(std::int64_t value) : storage(value) {}
  DefaultsValue(double value) : storage(value) {}
  DefaultsValue(const char* value) : storage(std::string(value)) {}
  DefaultsValue(std::string value) : storage(std::move(value)) {}
  DefaultsValue(DefaultsData value) : storage(std::move(value)) {}
  DefaultsValue(DefaultsArray value) : storage(std::move(value)) {}
  DefaultsValue(DefaultsDictionary value) : storage(std::move(value)) {}

  friend bool operator==(const DefaultsValue&, const DefaultsValue&) = default;
};

}  // namespace platform::store
