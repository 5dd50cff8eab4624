#include "app/dictation/last_rejected_recording.h"

#include <system_error>

namespace sayl {

std::filesystem::path lastRejectedRecordingURL(const std::filesystem::path& temporaryFolder) {
  return temporaryFolder / lastRejectedFileName;
}

bool moveToLastRejectedSlot(const std::filesystem::path& recording,
                            const std::filesystem::path& temporaryFolder) {
  const auto slot = lastRejectedRecordingURL(temporaryFolder);
  std::error_code ignored;
  std::filesystem::remove(slot, ignored);
  std::error_code moveError;
  std::filesystem::rename(recording, slot, moveError);
  if (!moveError) return true;
  std::filesystem::remove(recording, ignored);
  return false;
}

}  // namespace sayl
