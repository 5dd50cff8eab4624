#include "app/audio/private_temporary_folder.h"

#include <string>

#include "platform/files/atomic_file.h"
#include "platform/files/session_folder.h"

namespace sayl {

std::filesystem::path privateTemporaryFolder() {
  const platform::files::SessionFolderChoice choice = platform::files::chooseSessionFolder();
  if (choice.folder) return *choice.folder;
  std::string reasons;
  for (const std::string& refusal : choice.refusals) {
    reasons += (reasons.empty() ? "" : "; ") + refusal;
  }
  throw platform::files::FileError(platform::files::FileErrorKind::io,
                                   "No private folder for the recordings: " + reasons);
}

}  // namespace sayl
