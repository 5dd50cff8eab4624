#pragma once

#include <string>
#include <string_view>

// Text that came from the network: whether it holds control characters, and the form it takes in
// a log line or a message. Whether it is UTF-8 at all is platform::text::isValidUtf8's to say.
namespace platform::net {

// Whether `text` holds a control character: a C0 control (the line breaks, tab and ESC among
// them), DEL, a C1 control (U+0080 to U+009F, U+009B among them, which terminals read as ESC [)
// or one of the line breaks U+2028 and U+2029. No name a server gives needs one.
bool hasControlCharacters(std::string_view text);

// `text` with every control character of hasControlCharacters written as an escape ("\n", "\r",
// "\t", "\x1b", "\x7f", "\u009b", "\u2028") and every byte that is not part of UTF-8 as "\xNN";
// all else stays as it is. The form in which text that came from the network (a header, a body,
// a listed name) may reach a log line or a message: it can neither break the line, forge another
// one, nor send a terminal a command.
std::string withControlsEscaped(std::string_view text);

}  // namespace platform::net
