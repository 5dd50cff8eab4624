#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace sayl {

// The room a window manager's frame takes around a window it has not framed yet (its title bar),
// so that a window placed before its first showing keeps its title bar on the screen too.
inline constexpr QMargins kUnframedWindowAllowance{0, 40, 0, 0};

// Where a window opens on a screen whose free area (without its panels) is `available`, its
// frame taking `frame` around it: the size it asks for (`size`), shrunk to what the area holds
// but never below `minimum`, and, at a first opening or where `current` leaves any of it off the
// area, centred in the area; otherwise where it is. The answer is the window's own geometry,
// without the frame.
QRect windowPlacement(const QRect& available, const QMargins& frame, const QRect& current,
                      QSize size, QSize minimum, bool firstOpening);

}  // namespace sayl
