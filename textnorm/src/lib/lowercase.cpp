#include "textnorm/src/lib/lowercase.h"

#include <unicode/ucasemap.h>

#include <climits>
#include <memory>

namespace textnorm {

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

}  // namespace

std::string lowercase(std::string_view text) {
  if (text.empty() || text.size() > INT32_MAX / 3) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // A case map is cheap to open and not safe to share while in use, so each call has its own.
  const std::unique_ptr<UCaseMap, CaseMapCloser> map(
      ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  if (U_FAILURE(status)) return std::string(text);
  // Lower-casing grows UTF-8 by at most half again (U+0130 -> "i" + U+0307); three times is
  // always enough.
  std::string out(text.size() * 3, '\0');
  const int32_t length =
      ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), text.data(),
                           static_cast<int32_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace textnorm
