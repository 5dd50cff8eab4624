#include "platform/desktop/selection_meta_types.h"

#include <algorithm>

namespace platform::desktop {

bool isSelectionMetaType(std::string_view type) {
  return std::find(kSelectionMetaTypes.begin(), kSelectionMetaTypes.end(), type) !=
         kSelectionMetaTypes.end();
}

}  // namespace platform::desktop
