#include "app/ui/indicator/indicator_placement.h"

namespace sayl {

QPoint indicatorWindowOrigin(const QRect& workArea, const QSize& windowSize,
                             OverlayPosition position) {
  const int x = workArea.x() + (workArea.width() - windowSize.width()) / 2;
  const int y = position == OverlayPosition::top ? workArea.y() + kIndicatorTopInset
                                                 : workArea.y() + workArea.height() -
                                                       kIndicatorBottomInset - windowSize.height();
  return {x, y};
}

}  // namespace sayl
