#pragma once

#include <string>
#include <string_view>

namespace sayl {

// Dictated text as it may reach a window, pasted or typed. ESC never reaches any window: it would
// end a mode (an editor's insert mode), close a dialog, or start a control sequence. A terminal
// emulator gets no control character but the tab either, since a line break there runs what
// stands before it as a command, and with bracketed paste off, or in a program that reads the
// terminal itself, nothing tells typed keys from pasted text: a line break (LF, CR, CR LF, NEL,
// and the Unicode line and paragraph separators) becomes a space, every other control character
// (C0, DEL, C1) is dropped. Elsewhere line breaks stay as the text has them.
std::string dictatedText(std::string_view text, bool intoTerminal);

}  // namespace sayl
