#pragma once

#include <filesystem>
#include <string>

namespace platform::text {

// The whole file as UTF-8 text. Throws std::filesystem::filesystem_error when the file cannot be
// read or is not well-formed UTF-8 (illegal_byte_sequence).
std::string readTextFile(const std::filesystem::path& file);

}  // namespace platform::text
