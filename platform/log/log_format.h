#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/log/log_argument.h"

namespace platform::log {

enum class Redaction { redactPrivate, revealPrivate };

// Renders a message from a printf-style format as the unified log writes it.
//
// Conversions: d i u x X o (integers), f F e E g G a A (floating point, with integers widened),
// s (strings), @ (any value as text) and %%; flags, widths and precisions as in printf, with
// '*' taking an int from the arguments; length modifiers are accepted and ignored, since every
// value arrives at full width. Annotations in braces after the '%' mark a value {public} or
// {private}, and {bool} prints an integer as "true" or "false"; several combine with commas.
// Without an annotation, numbers are public and strings and objects private. Private values
// read "<private>" unless `redaction` reveals them.
//
// A missing argument, or one of a kind the conversion cannot print, reads "<?>"; an unknown
// conversion is copied through untouched. Numbers are written in the C locale, whatever the
// process's locale.
std::string formatLogMessage(std::string_view format, std::span<const LogArgument> arguments,
                             Redaction redaction);

}  // namespace platform::log
