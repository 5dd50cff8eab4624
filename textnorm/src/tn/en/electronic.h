#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// One word of letters after the case rules of addresses: protocol names, country codes, brand
// names and unlisted top-level domains of full addresses in capitals, the rest in lower case.
std::string read_word(std::string_view word, bool spell_codes, bool last_label);

// One piece between separators: letter runs, digits one by one, a few symbols by name.
std::string read_segment(std::string_view text, bool spell_codes, bool last_label);

// Text split at ".", "/" and ":" into pieces and separator words.
std::string read_url_text(std::string_view text, bool spell_codes);

// A host with an optional path.
std::string read_domain(std::string_view text, bool spell_codes);
bool looks_like_domain(std::string_view text);
std::optional<std::string> read_email(std::string_view text);

// Web and e-mail addresses, domains, IPv4 addresses, file names and slash-joined words.
std::optional<std::string> tn_electronic(std::string_view span);

}  // namespace textnorm
