#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include "app/settings/overlay_position.h"

namespace sayl {

// Where the indicator window goes on a screen: horizontally centred in the work area (the screen
// without panels and docks), 12 px below its top, or 16 px above its bottom.
QPoint indicatorWindowOrigin(const QRect& workArea, const QSize& windowSize,
                             OverlayPosition position);

inline constexpr int kIndicatorTopInset = 12;
inline constexpr int kIndicatorBottomInset = 16;

}  // namespace sayl
