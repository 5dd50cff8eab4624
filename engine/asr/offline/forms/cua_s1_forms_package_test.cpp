#include "engine/asr/offline/forms/cua_s1_forms_package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/asr/offline/forms/cua_s1_forms_error.h"
#include "engine/asr/offline/forms/cua_s1_forms_manager.h"
#include "engine/asr/offline/forms/testing/forms_test_models.h"
#include "engine/models/testing/test_files.h"
#include "platform/testing/temporary_folder.h"

namespace corvane {
namespace cua_s1_forms_package_test {

namespace fs = std::filesystem;

std::set<fs::path> formsCopies() {
  std::set<fs::path> copies;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path())) {
    if (entry.path().filename().string().starts_with("sayl-forms-")) copies.insert(entry.path());
  }
  return copies;
}

// A copy of the tiny package in a private folder, to put links into.
class CuaS1FormsPackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(testing::formsTestModelsFolder() / "good.mlpackage", package(),
             fs::copy_options::recursive);
    before_ = formsCopies();
  }

  fs::path package() const { return folder_.path() / "good.mlpackage"; }

  std::string refusal(const CuaS1FormsPackage::Limits& limits = {}) {
    try {
      CuaS1FormsPackage::prepare(package(), limits);
    } catch (const CuaS1FormsError& error) {
      EXPECT_EQ(error.kind(), CuaS1FormsErrorKind::invalidModel);
      return error.what();
    }
    return "prepared";
  }

  platform::testing::TemporaryFolder folder_;
  std::set<fs::path> before_;
};

TEST_F(CuaS1FormsPackageTest, APackageWithoutLinksIsUsedWhereItLies) {
  const CuaS1FormsPackage prepared = CuaS1FormsPackage::prepare(package());
  EXPECT_EQ(prepared.url, fs::canonical(package()));
  EXPECT_FALSE(prepared.temporaryDirectory);
  EXPECT_EQ(formsCopies(), before_);
}

TEST_F(CuaS1FormsPackageTest, ALinkToAFileOutsideIsCopiedIntoAPrivateFolderAndStillLoads) {
  fs::rename(package() / "model.onnx", folder_.path() / "weights.onnx");
  fs::create_symlink(folder_.path() / "weights.onnx", package() / "model.onnx");

  const CuaS1FormsPackage prepared = CuaS1FormsPackage::prepare(package());
  ASSERT_TRUE(prepared.temporaryDirectory);
  struct stat info {};
  ASSERT_EQ(::stat(prepared.temporaryDirectory->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::is_symlink(prepared.url / "model.onnx"));
  EXPECT_EQ(testing::readFile(prepared.url / "model.onnx"),
            testing::readFile(folder_.path() / "weights.onnx"));
  prepared.removeTemporaryDirectory();
  EXPECT_EQ(formsCopies(), before_);

  const auto manager =
      CuaS1FormsManager::load(package().string(), platform::ml::MLComputeUnits::cpuOnly);
  EXPECT_EQ(manager->classify("yes", {"no", "yes"}).selectedIndex, 1);
  EXPECT_EQ(formsCopies(), before_);
}

TEST_F(CuaS1FormsPackageTest, LinksThatNeverEndAreRefusedAndLeaveNothingBehind) {
  // A link back to an ancestor: a cycle.
  fs::create_directory_symlink(package(), package() / "again");
  EXPECT_EQ(refusal(), "Invalid CUA-S1-FORMS model: Package contains a symbolic-link cycle");
  fs::remove(package() / "again");

  // A lattice: each level links twice to the next, 2^24 paths from a few folders.
  fs::path level = folder_.path() / "lattice";
  fs::create_directories(level);
  fs::create_directory_symlink(level, package() / "lattice");
  for (int i = 0; i < 24; ++i) {
    const fs::path next = folder_.path() / ("lattice" + std::to_string(i));
    fs::create_directory(next);
    fs::create_directory_symlink(next, level / "a");
    fs::create_directory_symlink(next, level / "b");
    level = next;
  }
  testing::writeFile(level / "leaf", "x");
  EXPECT_EQ(refusal({.maxEntries = 300}),
            "Invalid CUA-S1-FORMS model: Package is larger than a model can be");
  fs::remove(package() / "lattice");

  // The whole file system (whatever of it comes first: too much, a device, a dangling link), and
  // a FIFO that no reader would ever finish.
  fs::create_directory_symlink("/", package() / "root");
  EXPECT_ANY_THROW(CuaS1FormsPackage::prepare(package(), {.maxEntries = 300, .maxBytes = 1 << 20}));
  fs::remove(package() / "root");
  ASSERT_EQ(::mkfifo((folder_.path() / "pipe").c_str(), 0600), 0);
  fs::create_symlink(folder_.path() / "pipe", package() / "pipe");
  EXPECT_EQ(refusal(),
            "Invalid CUA-S1-FORMS model: Package contains an entry that is neither a file nor a "
            "folder");
  fs::remove(package() / "pipe");

  // A file larger than a model can be.
  testing::writeFile(folder_.path() / "big", std::string(4096, 'b'));
  fs::create_symlink(folder_.path() / "big", package() / "big");
  EXPECT_EQ(refusal({.maxEntries = 100, .maxBytes = 4000, .maxDepth = 32}),
            "Invalid CUA-S1-FORMS model: Package is larger than a model can be");

  EXPECT_EQ(formsCopies(), before_);
}

}  // namespace cua_s1_forms_package_test
}  // namespace corvane
