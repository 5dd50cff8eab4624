#include "app/ui/design/window_placement.h"

#include <algorithm>

namespace sayl {

QRect windowPlacement(const QRect& available, const QMargins& frame, const QRect& current,
                      QSize size, QSize minimum, bool firstOpening) {
  const QRect room = available.marginsRemoved(frame);
  const QSize fitted(std::max(std::min(size.width(), room.width()), minimum.width()),
                     std::max(std::min(size.height(), room.height()), minimum.height()));
  const QRect kept(current.topLeft(), fitted);
  if (!firstOpening && room.contains(kept)) return kept;
  QRect centred(QPoint(), fitted);
  centred.moveCenter(room.center());
  // A window larger than the area, even at its smallest, keeps its top left corner on it.
  centred.moveLeft(std::max(centred.left(), room.left()));
  centred.moveTop(std::max(centred.top(), room.top()));
  return centred;
}

}  // namespace sayl
