#include "app/transcription/whisper_model_files.h"

#include <linux/capability.h>
#include <sys/syscall.h>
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
// thread of its own without the capabilities that carry root past permissions: capabilities are
// each thread's own. Root stays the owner of the test's folders, so it still passes through the
// folders above them, which a private temporary folder (0700) would close to anyone else.
void runWithFolderPermissions(const std::function<void()>& work) {
  if (geteuid() != 0) {
    work();
    return;
  }
  std::thread([&work] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct capabilities[_LINUX_CAPABILITY_U32S_3] = {};
    ASSERT_EQ(syscall(SYS_capget, &header, capabilities), 0);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      capabilities[CAP_TO_INDEX(capability)].effective &= ~CAP_TO_MASK(capability);
    }
    ASSERT_EQ(syscall(SYS_capset, &header, capabilities), 0);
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
  const fs::path model = temporary / "openai_whisper-tiny";
  fs::create_directory(model);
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
