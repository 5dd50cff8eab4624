#pragma once

#include <array>
#include <string_view>

namespace platform::desktop {

// The X selection protocol's own types (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS, DELETE, INCR,
// INSERT_SELECTION, INSERT_PROPERTY), which a selection's owner offers beside the forms of its
// content: asking for one tells about the owner or makes it act, and some owners never answer it.
// A compositor that bridges an X11 owner's clipboard to Wayland offers them as data types too, so
// both readers pass them by.
inline constexpr std::array<std::string_view, 8> kSelectionMetaTypes{
    "TARGETS", "TIMESTAMP", "MULTIPLE",         "SAVE_TARGETS",
    "DELETE",  "INCR",      "INSERT_SELECTION", "INSERT_PROPERTY"};

// Whether `type` is one of kSelectionMetaTypes rather than a form of the content.
bool isSelectionMetaType(std::string_view type);

}  // namespace platform::desktop
