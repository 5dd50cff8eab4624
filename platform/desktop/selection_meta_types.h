#pragma once

#include <string_view>

namespace platform::desktop {

// Whether a type a selection's owner offers is one of the X selection protocol's own (TARGETS,
// TIMESTAMP, MULTIPLE, SAVE_TARGETS, DELETE, INCR, INSERT_SELECTION, INSERT_PROPERTY) rather than a
// form of the content: asking for one tells about the owner or makes it act, and some owners never
// answer it. A compositor that bridges an X11 owner's clipboard to Wayland offers them as data
// types too, so both readers pass them by.
bool isSelectionMetaType(std::string_view type);

}  // namespace platform::desktop
