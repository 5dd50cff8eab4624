#include "platform/wayland/keymap_file.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>

namespace platform::wayland {
namespace {

// A keymap file as a compositor makes one: an anonymous memory file holding `contents`.
class MemoryFile {
 public:
  explicit MemoryFile(const std::string& contents)
      : fd_(memfd_create("sayl-test-keymap", MFD_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::write(fd_, contents.data(), contents.size()),
              static_cast<ssize_t>(contents.size()));
  }
  ~MemoryFile() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

const std::string kKeymap = "xkb_keymap { };";

struct KeymapFileCase {
  const char* name;
  std::string contents;
  std::uint32_t announcedSize;
  std::optional<std::string> expected;
};

class KeymapFileTest : public ::testing::TestWithParam<KeymapFileCase> {};

TEST_P(KeymapFileTest, IsReadOnlyAsFarAsTheFileReaches) {
  const KeymapFileCase& test = GetParam();
  const MemoryFile file(test.contents);
  EXPECT_EQ(readKeymapFile(file.fd(), test.announcedSize), test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeymapFileTest,
    ::testing::Values(
        KeymapFileCase{"WithItsTerminatingZero", kKeymap + '\0',
                       static_cast<std::uint32_t>(kKeymap.size() + 1), kKeymap},
        KeymapFileCase{"WithoutATerminatingZero", kKeymap,
                       static_cast<std::uint32_t>(kKeymap.size()), kKeymap},
        // Mapped by the announced size, the pages past the file's end would raise SIGBUS.
        KeymapFileCase{"ShorterThanAnnounced", kKeymap + '\0', 64 * 1024, std::nullopt},
        KeymapFileCase{"Empty", "", 4096, std::nullopt},
        KeymapFileCase{"AnnouncedAsNothing", kKeymap + '\0', 0, std::nullopt},
        KeymapFileCase{"AnnouncedPastAnyKeymap", kKeymap + '\0', kMaxKeymapBytes + 1,
                       std::nullopt}),
    [](const ::testing::TestParamInfo<KeymapFileCase>& info) {
      return std::string(info.param.name);
    });

TEST(KeymapFileDescriptorTest, APipeIsNoKeymapFile) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  EXPECT_EQ(readKeymapFile(fds[0], 16), std::nullopt);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform::wayland
