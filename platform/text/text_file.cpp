#include "platform/text/text_file.h"

#include <system_error>

#include "platform/files/read_file.h"
#include "platform/text/utf8.h"

namespace platform::text {

std::string readTextFile(const std::filesystem::path& file) {
  std::error_code error;
  auto bytes = platform::files::readWholeFile(file, error);
  if (!bytes) throw std::filesystem::filesystem_error("The file could not be read", file, error);
  if (utf8Lossy(*bytes) != *bytes) {
    throw std::filesystem::filesystem_error("The file is not UTF-8 text", file,
                                            std::make_error_code(std::errc::illegal_byte_sequence));
  }
  return std::move(*bytes);
}

}  // namespace platform::text
