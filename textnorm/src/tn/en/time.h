#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textnorm {

// "ten thirty", "ten oh five", "ten o'clock" (or "ten" where a period follows).
std::string hour_minute_words(std::uint32_t hour, std::uint32_t minute, bool say_oclock);

// ASCII digits only after trimming, within 32 bits.
std::optional<std::uint32_t> parse_time_number(std::string_view text);

// A clock time with an optional day period and time zone: "10:30 p.m. EST", "7pm", "12:30:45".
std::optional<std::string> tn_time(std::string_view span);

}  // namespace textnorm
