#pragma once

#include <vector>

#include "app/dictation/changelog_entry.h"

namespace sayl {

// The release notes of every version, newest first, as the What's New window lists them.
const std::vector<ChangelogEntry>& changelogEntries();

}  // namespace sayl
