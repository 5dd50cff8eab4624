#include "app/recording/recent_dictations.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/json/json.h"
#include "platform/log/capture_sink.h"
#include "platform/testing/temporary_folder.h"

namespace sayl {
namespace {

namespace fs = std::filesystem;

class RecentDictationsTest : public ::testing::Test {
 protected:
  fs::path recording(const std::string& name, const std::string& contents = "RIFF....WAVE") {
    const fs::path path = source_.path() / name;
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }
  fs::path folder() const { return kept_.path() / "Diagnostics" / "Recent"; }

  // Saves with distinct modification times, as saves seconds apart would have.
  void saveAt(const fs::path& file, int secondsAgo, const RecentDictationDetails& details = {}) {
    RecentDictations::save(file, details, folder());
    fs::last_write_time(folder() / file.filename(),
                        fs::file_time_type::clock::now() - std::chrono::seconds(secondsAgo));
  }

  platform::testing::TemporaryFolder source_;
  platform::testing::TemporaryFolder kept_;
};

TEST_F(RecentDictationsTest, SavingKeepsACopyAndItsDetailsNewestFirst) {
  RecentDictationDetails details;
  details.duration = 2.5;
  details.inputDevice = "USB Mic";
  saveAt(recording("a.wav", "first"), 20);
  saveAt(recording("b.wav", "second"), 10, details);

  const auto items = RecentDictations::list(folder());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].url, folder() / "b.wav");
  EXPECT_EQ(items[0].details, details);
  EXPECT_EQ(items[1].url, folder() / "a.wav");
  std::ifstream copy(folder() / "b.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "second");
  EXPECT_TRUE(fs::exists(folder() / "b.json"));

  struct stat info {};
  ASSERT_EQ(::stat(folder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((folder() / "b.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RecentDictationsTest, EleventhSaveRemovesTheOldestRecordingAndSidecar) {
  for (int i = 0; i < 10; ++i) saveAt(recording(std::to_string(i) + ".wav"), 100 - i);
  RecentDictations::save(recording("new.wav"), {}, folder());

  const auto items = RecentDictations::list(folder());
  ASSERT_EQ(items.size(), 10u);
  EXPECT_EQ(items.front().url, folder() / "new.wav");
  EXPECT_FALSE(fs::exists(folder() / "0.wav"));
  EXPECT_FALSE(fs::exists(folder() / "0.json"));
  std::size_t sidecars = 0;
  for (const auto& entry : fs::directory_iterator(folder()))
    sidecars += entry.path().extension() == ".json" ? 1 : 0;
  EXPECT_EQ(sidecars, 10u);
}

TEST_F(RecentDictationsTest, SavingAnExistingNameReplacesItAndMovesItToTheTop) {
  saveAt(recording("same.wav", "old"), 30);
  saveAt(recording("other.wav"), 20);
  RecentDictations::save(recording("same.wav", "new"), {}, folder());
  const auto items = RecentDictations::list(folder());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].url, folder() / "same.wav");
  std::ifstream copy(folder() / "same.wav");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "new");
}

struct SidecarCase {
  const char* name;
  const char* json;
  bool readable;
};

class RecentDictationSidecarTest : public RecentDictationsTest,
                                   public ::testing::WithParamInterface<SidecarCase> {};

TEST_P(RecentDictationSidecarTest, UnreadableSidecarListsTheItemWithEmptyDetails) {
  saveAt(recording("a.wav"), 5);
  std::ofstream(folder() / "a.json") << GetParam().json;
  const auto item = RecentDictations::loadItem(folder() / "a.wav");
  EXPECT_NE(item.date, fs::file_time_type::min());
  EXPECT_EQ(item.details.duration, GetParam().readable ? 1.5 : 0.0);
}

INSTANTIATE_TEST_SUITE_P(
    Sidecars, RecentDictationSidecarTest,
    ::testing::Values(
        SidecarCase{"withoutLiveGaps",
                    R"({"captureRestarts":[],"duration":1.5,"peakRMS":0.1,"voicedSeconds":1})",
                    false},
        SidecarCase{"extraKey",
                    R"({"captureRestarts":[],"duration":1.5,"liveGaps":[],"mine":true,)"
                    R"("peakRMS":0.1,"voicedSeconds":1})",
                    true},
        SidecarCase{"notJson", "{", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecentDictationsTest, OnlyLowerCaseWavRecordingsAreListed) {
  fs::create_directories(folder());
  std::ofstream(folder() / "LOUD.WAV") << "x";
  std::ofstream(folder() / "note.txt") << "x";
  std::ofstream(folder() / "quiet.wav") << "x";
  const auto items = RecentDictations::list(folder());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].url.filename(), "quiet.wav");
}

TEST_F(RecentDictationsTest, MissingFolderListsNothingAndIsNotCreated) {
  EXPECT_TRUE(RecentDictations::list(folder()).empty());
  EXPECT_FALSE(fs::exists(folder()));
}

// What befalls the folder between two of the listing's reads of it.
enum class FolderChange { removed, readsFail };

struct ListingCase {
  const char* name;
  FolderChange change;
  bool logged;
};

void PrintTo(const ListingCase& c, std::ostream* out) { *out << c.name; }

// The descriptor through which this process reads the folder at `canonical`; -1 when none does.
int folderDescriptor(const fs::path& canonical) {
  for (const auto& open : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (fs::read_symlink(open.path(), error) == canonical) {
      const std::string name = open.path().filename().string();
      int descriptor = -1;
      std::from_chars(name.data(), name.data() + name.size(), descriptor);
      return descriptor;
    }
  }
  return -1;
}

// Fault: a read of the folder that failed part way threw out of the listing, and out of the save
// that prunes with it. The sidecar of "a.wav" is a pipe: the listing waits in it until the other
// side has opened it, changed the folder and closed it, so the change falls between two reads of
// the folder at a moment no clock guesses. A removed folder ends its listing as an empty one does.
class RecentDictationsListingTest : public RecentDictationsTest,
                                    public ::testing::WithParamInterface<ListingCase> {};

TEST_P(RecentDictationsListingTest, EndsWithTheRecordingsReadSoFar) {
  fs::create_directories(folder());
  const std::vector<fs::path> recordings = {folder() / "a.wav", folder() / "b.wav",
                                            folder() / "c.wav"};
  for (const fs::path& path : recordings) std::ofstream(path) << "x";
  const fs::path pipe = folder() / "a.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path canonical = fs::canonical(folder());

  std::thread change([&] {
    // Opens once the listing opens the sidecar to read it.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
    if (GetParam().change == FolderChange::removed) {
      fs::remove_all(folder());
    } else {
      // The listing's descriptor of the folder now reads no folder: every later read of it fails,
      // as one on a failing disk or a stale share does.
      const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      ::dup2(nothing, folderDescriptor(canonical));
      ::close(nothing);
    }
    ::close(writer);
  });
  platform::log::ScopedCaptureSink log;
  std::vector<RecentDictations::Item> items;
  EXPECT_NO_THROW(items = RecentDictations::list(folder()));
  // A listing that never opened the sidecar frees the other side all the same.
  ::close(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  change.join();

  EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                          [&](const auto& item) { return item.url == recordings[0]; }));
  for (const auto& item : items) {
    EXPECT_NE(std::find(recordings.begin(), recordings.end(), item.url), recordings.end());
  }
  EXPECT_EQ(log.loggedStartingWith("Listed only part of "), GetParam().logged);
}

INSTANTIATE_TEST_SUITE_P(Changes, RecentDictationsListingTest,
                         ::testing::Values(ListingCase{"FolderRemoved", FolderChange::removed,
                                                       false},
                                           ListingCase{"ReadsFail", FolderChange::readsFail, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecentDictationsTest, DetailsWithoutTextsWriteExactlyTheRequiredKeys) {
  const fs::path kept = recording("a.wav");
  RecentDictations::writeDetails({}, kept);
  const auto document = platform::json::JsonDocument::parseFile(source_.path() / "a.json");
  std::vector<std::string> keys;
  for (const auto& [key, value] : document.root().members()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"captureRestarts", "duration", "liveGaps", "peakRMS",
                                            "voicedSeconds"}));
}

TEST_F(RecentDictationsTest, DeleteAllRemovesRecordingsAndTheirSidecarsOnly) {
  saveAt(recording("a.wav"), 10);
  saveAt(recording("b.wav"), 5);
  std::ofstream(folder() / "orphan.json") << "{}";
  RecentDictations::deleteAll(folder());
  EXPECT_TRUE(RecentDictations::list(folder()).empty());
  EXPECT_FALSE(fs::exists(folder() / "a.json"));
  EXPECT_TRUE(fs::exists(folder() / "orphan.json"));
}

// A folder the user already has, or a link put in the folder's place, keeps its mode: saving
// only ever sets the mode of a folder it makes.
class RecentDictationsExistingFolderTest : public RecentDictationsTest,
                                           public ::testing::WithParamInterface<bool> {};

TEST_P(RecentDictationsExistingFolderTest, SavingKeepsTheModeOfAFolderItDidNotMake) {
  const bool throughLink = GetParam();
  const fs::path target = throughLink ? kept_.path() / "elsewhere" : folder();
  fs::create_directories(target);
  ASSERT_EQ(::chmod(target.c_str(), 0755), 0);
  if (throughLink) {
    fs::create_directories(folder().parent_path());
    fs::create_directory_symlink(target, folder());
  }

  RecentDictations::save(recording("a.wav"), {}, folder());

  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_TRUE(fs::is_regular_file(target / "a.wav"));
  EXPECT_EQ(RecentDictations::list(folder()).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(FolderKinds, RecentDictationsExistingFolderTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? std::string("Link") : std::string("Folder");
                         });

TEST_F(RecentDictationsTest, FolderLiesInTheDiagnosticsOfTheDataFolder) {
  EXPECT_EQ(RecentDictations::folderURL("/data/sayl"), fs::path("/data/sayl/Diagnostics/Recent"));
}

}  // namespace
}  // namespace sayl
