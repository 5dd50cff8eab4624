#pragma once

namespace sayl {

class CloudSettingsSync;
class TextCleanupManager;

// A sheet's Save is the user saying "keep this": the text settings and their synced documents
// are written to disk at once rather than behind, so that a crash a moment later takes none of
// it back. Either service may be absent.
void writeTextSettingsNow(TextCleanupManager* manager, CloudSettingsSync* cloudSync);

}  // namespace sayl
