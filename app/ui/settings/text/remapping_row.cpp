#include "app/ui/settings/text/remapping_row.h"

#include <utility>

namespace sayl {

void RemappingRow::show(QVariantMap remapping) {
  if (remapping == remapping_) return;
  remapping_ = std::move(remapping);
  emit remappingChanged();
}

}  // namespace sayl
