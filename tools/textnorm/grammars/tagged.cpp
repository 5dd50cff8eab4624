#include "tools/textnorm/grammars/tagged.h"

#include <string>

namespace textnorm::grammars {
namespace {

std::string textEntryOpening(std::string_view key) { return std::string(key) + ": \""; }
constexpr std::string_view kTextEntryClosing = "\" ";
std::string groupOpening(std::string_view key) { return " " + std::string(key) + " { "; }
constexpr std::string_view kGroupClosing = " } ";
constexpr std::string_view kTokenKey = "tokens";
constexpr std::string_view kFixedOrderMarker = "preserve_order: true ";

}  // namespace

Rule writeTextEntry(std::string_view key, Rule value) {
  return concat({insert(textEntryOpening(key)), std::move(value), insert(kTextEntryClosing)});
}

Rule writeGroup(std::string_view key, Rule entries) {
  return concat({insert(groupOpening(key)), std::move(entries), insert(kGroupClosing)});
}

Rule writeToken(Rule entries) { return writeGroup(kTokenKey, std::move(entries)); }

Rule writeFixedOrderMarker() { return insert(kFixedOrderMarker); }

Rule writeSpokenToken(Rule reading) {
  return writeToken(writeTextEntry("name", std::move(reading)));
}

Rule readTextEntry(std::string_view key, Rule value) {
  return concat({removing(accept(textEntryOpening(key))), std::move(value),
                 removing(accept(kTextEntryClosing))});
}

Rule readGroup(std::string_view key, Rule entries) {
  return concat(
      {removing(accept(groupOpening(key))), std::move(entries), removing(accept(kGroupClosing))});
}

Rule readToken(Rule entries) { return readGroup(kTokenKey, std::move(entries)); }

Rule readFixedOrderMarker() { return removing(accept(kFixedOrderMarker)); }

}  // namespace textnorm::grammars
