#include "app/common/hardware_model.h"

#include <QString>

#include <optional>

#include "platform/files/read_file.h"

namespace sayl {
namespace {

constexpr std::string_view whitespace = " \t\n\r\f\v";

}  // namespace

std::string hardwareModel(const std::filesystem::path& source) {
  std::optional<std::string> contents = platform::files::readWholeFile(source);
  if (!contents) return {};
  std::string& bytes = *contents;

  // Firmware strings may be NUL-padded; the name ends at the first NUL.
  if (const std::size_t end = bytes.find('\0'); end != std::string::npos) bytes.resize(end);
  const std::size_t first = bytes.find_first_not_of(whitespace);
  if (first == std::string::npos) return {};
  const std::size_t last = bytes.find_last_not_of(whitespace);
  const std::string_view name = std::string_view(bytes).substr(first, last - first + 1);

  // Firmware text is not guaranteed to be UTF-8; invalid sequences become U+FFFD.
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toStdString();
}

const std::string& hardwareModelIdentifier() {
  static const std::string identifier = hardwareModel();
  return identifier;
}

const std::set<std::string, std::less<>>& m1FamilyModelIdentifiers() {
  static const std::set<std::string, std::less<>> identifiers{
      "MacBookPro17,1", "MacBookPro18,1", "MacBookPro18,2", "MacBookPro18,3", "MacBookPro18,4",
      "MacBookAir10,1", "Macmini9,1",     "iMac21,1",       "iMac21,2"};
  return identifiers;
}

bool isM1FamilyMac(std::string_view identifier) {
  return m1FamilyModelIdentifiers().contains(identifier) || identifier.starts_with("Mac13,");
}

}  // namespace sayl
