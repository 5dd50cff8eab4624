#include "app/transcription/whisper_model_files.h"

#include <sys/fsuid.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

// Runs `work` where folder permissions apply. Root reads every folder, so for root it runs on a
// thread of its own whose file-system identity is an ordinary user's: that drops root's power to
// read past permissions for that thread alone.
void runWithFolderPermissions(const std::function<void()>& work) {
  if (geteuid() != 0) {
    work();
    return;
  }
  std::thread([&work] {
    constexpr uid_t kNobody = 65534;
    setfsgid(kNobody);
    setfsuid(kNobody);
    work();
  }).join();
}

// Whether `first` comes before `second` when `folder` is listed.
bool listedBefore(const fs::path& folder, const fs::path& first, const fs::path& second) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path() == first) return true;
    if (entry.path() == second) return false;
  }
  return false;
}

TEST(WhisperModelFilesTest, AFolderThatCannotBeReadIsSkippedAndTheWalkGoesOn) {
  const platform::testing::TemporaryFolder temporary;
  fs::permissions(temporary.path(), fs::perms::owner_all | fs::perms::others_exec);
  const fs::path model = temporary / "openai_whisper-tiny";
  fs::create_directory(model);
  fs::permissions(model, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  // The locked folder must come first in the listing, or any walk finds the model before it.
  // Listing order is the file system's own: make either entry anew, under a new name, until
  // the locked one comes first.
  fs::path locked;
  fs::path compiled;
  for (int attempt = 0; attempt < 64 && (locked.empty() || !listedBefore(model, locked, compiled));
       ++attempt) {
    if (locked.empty() || attempt % 2 == 1) {
      if (!locked.empty()) fs::remove(locked);
      locked = model / ("cache" + std::to_string(attempt));
      fs::create_directory(locked);
    }
    if (compiled.empty() || attempt % 2 == 0) {
      if (!compiled.empty()) fs::remove(compiled);
      compiled = model / ("Encoder" + std::to_string(attempt) + ".mlmodelc");
      fs::create_directory(compiled);
    }
  }
  ASSERT_TRUE(listedBefore(model, locked, compiled));
  fs::permissions(locked, fs::perms::none);

  bool found = false;
  runWithFolderPermissions([&] { found = containsCompiledModel(model); });
  EXPECT_TRUE(found);

  fs::remove(compiled);
  runWithFolderPermissions([&] { found = containsCompiledModel(model); });
  EXPECT_FALSE(found);
  fs::permissions(locked, fs::perms::owner_all);
}

}  // namespace
}  // namespace sayl
