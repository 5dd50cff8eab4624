#include "engine/tts/pockettts/testing/pocket_tts_test_packs.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/net/testing/test_hub.h"

namespace corvane::testing {

namespace fs = std::filesystem;

fs::path pocketTtsTestRepository(const fs::path& packsFolder) {
  return packsFolder / kPocketTtsRepo;
}

void servePocketTtsTestRepository(platform::net::testing::TestHub& hub, const fs::path& packsFolder,
                                  const std::function<bool(const std::string& path)>& leaveOut) {
  const fs::path repository = pocketTtsTestRepository(packsFolder);
  for (const auto& entry : fs::recursive_directory_iterator(repository)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().lexically_relative(repository).generic_string();
    if (leaveOut && leaveOut(path)) continue;
    std::ifstream stream(entry.path(), std::ios::binary);
    hub.addFile(kPocketTtsRepo, "main", path,
                std::string(std::istreambuf_iterator<char>(stream), {}));
  }
}

}  // namespace corvane::testing
