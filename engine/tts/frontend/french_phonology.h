#pragma once

#include <string>
#include <string_view>

namespace corvane::FrenchPhonology {

// The phoneme string without its primary ("ˈ") and secondary ("ˌ") stress marks.
std::string stripStress(std::string_view phonemes);

}  // namespace corvane::FrenchPhonology
