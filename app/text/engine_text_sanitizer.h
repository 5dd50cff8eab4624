#pragma once

#include <string>
#include <string_view>

namespace sayl {

// The text with the speech engines' special tokens removed ("<unk>", "<pad>", "<blank>",
// "<s>", "</s>", "<|...|>" control tokens, "<en-US>" locale tags) together with the spaces in
// front of them. A loanword spelled with an "<unk>" token gets its accented letter back first.
// `isPartial` marks a live transcript whose last words may hold a token still being written:
// the text is cut before it. A text without "<" comes back unchanged. Safe from any thread.
std::string sanitizeEngineText(std::string_view text, bool isPartial);

}  // namespace sayl
