#pragma once

#include <string_view>

#include "tools/textnorm/grammars/rules.h"

namespace textnorm::grammars {

// Tagged-token text exactly as the library's driver serializes a token for the verbalizer: a
// text entry as `key: "value" `, a group as ` key { entries } `, a token as the group "tokens".
// A classifier that writes this form hands the verbalizer the text the driver tries first, so
// the generator's check that the verbalizer reads every token is exact.

// Writes `value`'s output as the entry's value.
Rule writeTextEntry(std::string_view key, Rule value);
Rule writeGroup(std::string_view key, Rule entries);
Rule writeToken(Rule entries);
// The marker that keeps a group's entries in their written order: `preserve_order: true `.
Rule writeFixedOrderMarker();
// A token the classifier has already spoken (`reading` writes its words): written as a name,
// which every verbalizer says as it stands.
Rule writeSpokenToken(Rule reading);

// Read the same forms, writing nothing of the frame around what `value` or `entries` write.
Rule readTextEntry(std::string_view key, Rule value);
Rule readGroup(std::string_view key, Rule entries);
Rule readToken(Rule entries);
Rule readFixedOrderMarker();

}  // namespace textnorm::grammars
