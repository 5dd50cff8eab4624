#pragma once

class QColor;
class QIcon;

namespace sayl {

// The icon of the status area: our waveform in white over a halo of translucent black, so that it
// reads on a light panel and on a dark one alike, whether the panel draws the icon (a status
// notifier item) or the application does (an embedded tray icon). Neither road lets us know the
// panel's colour, and neither recolours a picture it is sent.
QIcon statusAreaIcon();

// The waveform alone in `color`, as the desktop draws its symbolic icons: for a menu, in the
// menu's text colour.
QIcon symbolicMark(const QColor& color);

}  // namespace sayl
