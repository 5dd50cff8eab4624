#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sayl {

// The accents of 98 loanwords and names ("café", "naïve", "El Niño"): put back where a speech
// model wrote an "<unk>" token for the accented letter, and, when asked, on plain spellings.
// Safe from any thread.
struct LoanwordAccents {
  LoanwordAccents() = delete;

  // One table word: its characters (NFC) and, position by position, their folded forms.
  struct Entry {
    std::vector<std::string> accented;
    std::vector<std::string> plain;
  };

  // One unit of a matched stretch: a character, or one "<unk>" token (any letter case).
  struct Unknown {};
  using Unit = std::variant<std::string, Unknown>;

  // The table, in its fixed order.
  static const std::vector<Entry>& entries();

  // With `restorePlainSpellings` false only words holding "<unk>" tokens are repaired; with it
  // true every table word found, plain or with tokens, gets its accented spelling. The text's
  // own capitals, separators and apostrophes stay.
  static std::string restore(std::string_view text, bool restorePlainSpellings);
};

}  // namespace sayl
