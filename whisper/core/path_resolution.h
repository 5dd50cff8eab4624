#pragma once

#include <string>
#include <string_view>

namespace ferrowind {

// A user-given path made absolute: a leading "~" becomes the home folder, and a relative path
// is taken from the current folder. The path need not exist; ".." and links stay as written.
std::string resolveAbsolutePath(std::string_view path);

}  // namespace ferrowind
