#pragma once

#include <string>
#include <string_view>

#include "app/settings/hot_key.h"
#include "platform/error/error.h"

namespace sayl {

enum class HotKeyDecodingErrorKind {
  dataCorrupted,  // not JSON, or a name that is no key, kind or side
  keyNotFound,    // a required member is missing
  typeMismatch,   // a member holds the wrong kind of value
};

class HotKeyDecodingError : public platform::KindedError<HotKeyDecodingErrorKind> {
 public:
  using KindedError::KindedError;
};

// The stored form of a hot key:
//   {"key": "a", "modifiers": {"modifiers": [{"kind": "option", "side": "right"}]}}
// with "key" left out for a modifier-only hot key.
std::string encodeHotKey(const HotKey& hotKey);

// Reads the stored form, and also what older or hand-edited values hold: "key" null, a
// modifier as a bare kind name (either side), a modifier without "side" (either side).
// Duplicate modifiers collapse. Anything else that does not fit throws HotKeyDecodingError.
HotKey decodeHotKey(std::string_view json);

}  // namespace sayl
