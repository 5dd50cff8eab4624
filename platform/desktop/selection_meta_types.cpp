#include "platform/desktop/selection_meta_types.h"

#include <algorithm>
#include <array>

namespace platform::desktop {
namespace {

constexpr std::array<std::string_view, 8> kMetaTypes{
    "TARGETS", "TIMESTAMP", "MULTIPLE",         "SAVE_TARGETS",
    "DELETE",  "INCR",      "INSERT_SELECTION", "INSERT_PROPERTY"};

}  // namespace

bool isSelectionMetaType(std::string_view type) {
  return std::find(kMetaTypes.begin(), kMetaTypes.end(), type) != kMetaTypes.end();
}

}  // namespace platform::desktop
