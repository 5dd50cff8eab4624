#pragma once

#include <filesystem>

namespace sayl {

// The one slot for the latest recording that was rejected or cancelled, in the private
// temporary folder, so the user can still listen to the last dictation that went nowhere.
inline constexpr const char* lastRejectedFileName = "sayl-last-rejected.wav";

std::filesystem::path lastRejectedRecordingURL(const std::filesystem::path& temporaryFolder);

// Moves the recording into the slot, replacing what was there. True when it moved; otherwise the
// recording is deleted, so no dictation lingers under its temporary name. Errors are not thrown.
bool moveToLastRejectedSlot(const std::filesystem::path& recording,
                            const std::filesystem::path& temporaryFolder);

}  // namespace sayl
