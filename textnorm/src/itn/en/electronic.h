#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Spoken e-mail and web addresses: "info at example dot com" → "info@example.com",
// "w w w dot example dot org" → "www.example.org".
std::optional<std::string> normalize_electronic(std::string_view text);

// The domain part of an address from spoken words, followed unchanged by whatever comes after
// the first word that cannot belong to one.
std::string spoken_domain(std::string_view text);

}  // namespace textnorm
