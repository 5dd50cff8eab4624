#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// Spoken clock times: "quarter to five p m" → "04:45 p.m.", "half past three g m t" →
// "03:30 gmt". The hour is written as spoken, never converted between 12 and 24 hours.
std::optional<std::string> normalize_time(std::string_view text);

std::string format_time(std::uint64_t hour, std::uint64_t minute, std::string_view period,
                        std::string_view zone);

}  // namespace textnorm
