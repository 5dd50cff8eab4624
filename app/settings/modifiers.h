#pragma once

#include <array>
#include <compare>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sayl {

// One modifier key of a hot key, on a given side of the keyboard (or on either side).
struct Modifier {
  enum class Kind { command, option, shift, control, fn };
  enum class Side { either, left, right };

  static constexpr std::array<Kind, 5> allKinds{Kind::command, Kind::option, Kind::shift,
                                                Kind::control, Kind::fn};
  static constexpr std::array<Side, 3> allSides{Side::either, Side::left, Side::right};

  Kind kind = Kind::command;
  Side side = Side::either;

  // "option-right" for the right Option key: the identity lists use.
  std::string id() const;

  friend bool operator==(const Modifier&, const Modifier&) = default;
  // By kind in declaration order, then by side with left before either before right, so a
  // sorted set reads the way the keys are shown.
  friend std::strong_ordering operator<=>(const Modifier& a, const Modifier& b);
};

std::string_view rawValue(Modifier::Kind kind);
std::string_view rawValue(Modifier::Side side);
std::optional<Modifier::Kind> modifierKindFromRawValue(std::string_view raw);
std::optional<Modifier::Side> modifierSideFromRawValue(std::string_view raw);

// How this desktop names a modifier kind on screen: "Super", "Alt", "Shift", "Ctrl", "Fn".
std::string_view keyName(Modifier::Kind kind);

// The modifier keys of a hot key or of a keyboard event: a set, which may hold one kind on
// several sides (both Shift keys down, say).
struct Modifiers {
  std::set<Modifier> modifiers;

  Modifiers() = default;
  Modifiers(std::initializer_list<Modifier> members) : modifiers(members) {}

  bool containsKind(Modifier::Kind kind) const;
  // A copy in which `kind` is held on `side` alone.
  Modifiers withSide(Modifier::Kind kind, Modifier::Side side) const;
  Modifiers removingKind(Modifier::Kind kind) const;
  // Some member has the modifier's kind on a compatible side (equal sides, or either of them
  // is `either`).
  bool containsMatch(const Modifier& modifier) const;
  // Every member of `other` is matched by this set; an empty `other` is always covered.
  bool covers(const Modifiers& other) const;
  // This set (a hot key's) and `other` (an event's) cover each other.
  bool matchesExactly(const Modifiers& other) const;
  // The members in the order this desktop writes them: Ctrl, Alt, Shift, Super, then Fn.
  std::vector<Modifier> displayOrder() const;
  // The members' names in display order: "Ctrl", "Alt"; a kind held on both sides names each
  // side ("Left Shift", "Right Shift").
  std::vector<std::string> displayNames() const;

  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

}  // namespace sayl
