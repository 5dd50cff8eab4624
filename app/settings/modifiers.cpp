#include "app/settings/modifiers.h"

#include "app/raw_value.h"

#include <algorithm>

namespace sayl {
namespace {

int sideRank(Modifier::Side side) {
  switch (side) {
    case Modifier::Side::left:
      return 0;
    case Modifier::Side::either:
      return 1;
    case Modifier::Side::right:
      return 2;
  }
  return 1;
}

bool sidesAreCompatible(Modifier::Side a, Modifier::Side b) {
  return a == Modifier::Side::either || b == Modifier::Side::either || a == b;
}

}  // namespace

std::string Modifier::id() const {
  std::string text(rawValue(kind));
  text += '-';
  text += rawValue(side);
  return text;
}

std::strong_ordering operator<=>(const Modifier& a, const Modifier& b) {
  if (a.kind != b.kind) return a.kind <=> b.kind;
  return sideRank(a.side) <=> sideRank(b.side);
}

std::string_view rawValue(Modifier::Kind kind) {
  switch (kind) {
    case Modifier::Kind::command:
      return "command";
    case Modifier::Kind::option:
      return "option";
    case Modifier::Kind::shift:
      return "shift";
    case Modifier::Kind::control:
      return "control";
    case Modifier::Kind::fn:
      return "fn";
  }
  return {};
}

std::string_view rawValue(Modifier::Side side) {
  switch (side) {
    case Modifier::Side::either:
      return "either";
    case Modifier::Side::left:
      return "left";
    case Modifier::Side::right:
      return "right";
  }
  return {};
}

std::optional<Modifier::Kind> modifierKindFromRawValue(std::string_view raw) {
  return caseWithRawValue(Modifier::allKinds, raw);
}

std::optional<Modifier::Side> modifierSideFromRawValue(std::string_view raw) {
  return caseWithRawValue(Modifier::allSides, raw);
}

std::string_view keyName(Modifier::Kind kind) {
  switch (kind) {
    case Modifier::Kind::command:
      return "Super";
    case Modifier::Kind::option:
      return "Alt";
    case Modifier::Kind::shift:
      return "Shift";
    case Modifier::Kind::control:
      return "Ctrl";
    case Modifier::Kind::fn:
      return "Fn";
  }
  return {};
}

bool Modifiers::containsKind(Modifier::Kind kind) const {
  return std::any_of(modifiers.begin(), modifiers.end(),
                     [kind](const Modifier& member) { return member.kind == kind; });
}

Modifiers Modifiers::withSide(Modifier::Kind kind, Modifier::Side side) const {
  Modifiers result = removingKind(kind);
  result.modifiers.insert(Modifier{kind, side});
  return result;
}

Modifiers Modifiers::removingKind(Modifier::Kind kind) const {
  Modifiers result = *this;
  std::erase_if(result.modifiers, [kind](const Modifier& member) { return member.kind == kind; });
  return result;
}

bool Modifiers::containsMatch(const Modifier& modifier) const {
  return std::any_of(modifiers.begin(), modifiers.end(), [&modifier](const Modifier& member) {
    return member.kind == modifier.kind && sidesAreCompatible(member.side, modifier.side);
  });
}

bool Modifiers::covers(const Modifiers& other) const {
  return std::all_of(other.modifiers.begin(), other.modifiers.end(),
                     [this](const Modifier& member) { return containsMatch(member); });
}

bool Modifiers::matchesExactly(const Modifiers& other) const {
  return other.covers(*this) && covers(other);
}

std::vector<Modifier> Modifiers::displayOrder() const {
  using Kind = Modifier::Kind;
  std::vector<Modifier> ordered;
  for (const Kind kind : {Kind::control, Kind::option, Kind::shift, Kind::command, Kind::fn}) {
    for (const Modifier& modifier : modifiers) {
      if (modifier.kind == kind) ordered.push_back(modifier);
    }
  }
  return ordered;
}

std::vector<std::string> Modifiers::displayNames() const {
  const std::vector<Modifier> ordered = displayOrder();
  std::vector<std::string> names;
  for (const Modifier& modifier : ordered) {
    const auto sameKind = std::count_if(ordered.begin(), ordered.end(),
                                        [&](const Modifier& m) { return m.kind == modifier.kind; });
    std::string side;
    if (sameKind > 1 && modifier.side == Modifier::Side::left) side = "Left ";
    if (sameKind > 1 && modifier.side == Modifier::Side::right) side = "Right ";
    names.push_back(side + std::string(keyName(modifier.kind)));
  }
  return names;
}

}  // namespace sayl
