#pragma once

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace sayl {

// Where the firmware publishes the machine's product name.
inline constexpr std::string_view productNamePath = "/sys/class/dmi/id/product_name";

// The machine's model identifier as the firmware names it, trimmed; empty when unreadable.
std::string hardwareModel(const std::filesystem::path& source = productNamePath);

// hardwareModel() of this machine, read once.
const std::string& hardwareModelIdentifier();

// The model identifiers of the first M1 generation, on which some model builds do not run.
const std::set<std::string, std::less<>>& m1FamilyModelIdentifiers();

// Exact and case-sensitive: one of m1FamilyModelIdentifiers() or any "Mac13," identifier.
bool isM1FamilyMac(std::string_view identifier);

}  // namespace sayl
