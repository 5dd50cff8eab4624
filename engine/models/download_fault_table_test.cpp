// Every kind of fetch against a hostile loopback hub: each fault of the list, each kind.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/models/authorized_fetch.h"
#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/file_set_download.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_file_download.h"
#include "engine/models/repo_download.h"
#include "engine/models/testing/download_fixture.h"
#include "engine/models/testing/hub_faults.h"
#include "engine/models/testing/hub_test_support.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using testing::HubFault;
using testing::kVadModel;
using testing::kVadRepo;
using testing::readFile;

enum class Kind { repository, fileSet, oneFile, inMemory, listing };

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::repository:
      return "repository download";
    case Kind::fileSet:
      return "file-set download";
    case Kind::oneFile:
      return "one-file fetch";
    case Kind::inMemory:
      return "in-memory fetch";
    case Kind::listing:
      return "listing";
  }
  return "";
}

// The faults each kind can meet: an in-memory fetch lists nothing and writes no partial file;
// a listing fetches no file (its page is the body the faults hit); a file at the root has no
// folder part to spell twice; only a file-set download and a whole listing descend into every
// folder; a one-file fetch lists its own file alone, so names beside it never reach it.
bool applies(Kind kind, HubFault fault) {
  if (kind == Kind::inMemory) {
    return testing::failsTheFetch(fault) && !testing::isListingFault(fault);
  }
  if (fault == HubFault::emptyPathPart) return kind == Kind::repository || kind == Kind::fileSet;
  if (fault == HubFault::spacedFolder) return kind == Kind::fileSet || kind == Kind::listing;
  if (fault == HubFault::workingNames || fault == HubFault::longName) return kind != Kind::oneFile;
  if (kind == Kind::listing) {
    return fault != HubFault::linkAtPartial && fault != HubFault::zeroSizeDigest &&
           fault != HubFault::resumeFromWrongOffset;
  }
  return true;
}

class DownloadFaultTableTest : public testing::DownloadFixture,
                               public ::testing::WithParamInterface<std::tuple<Kind, HubFault>> {
 protected:
  // The file the fault hits, where its listing is, and where it lands.
  struct Target {
    std::string path;
    std::string folder;
    fs::path destination;
  };

  Target targetOf(Kind kind) const {
    const std::string model = std::string(kVadModel);
    switch (kind) {
      case Kind::repository:
        return {model + "/model.onnx", model, models() / "silero-vad" / model / "model.onnx"};
      case Kind::fileSet:
        return {model + "/model.onnx", model, models() / "set" / model / "model.onnx"};
      case Kind::oneFile:
      case Kind::inMemory:
      case Kind::listing:
        return {"vocab.json", "", models() / "one" / "vocab.json"};
    }
    return {};
  }

  // Runs the kind's fetch on virtual time; the error it ended with, if any.
  std::exception_ptr fetch(Kind kind, HubFault fault) {
    return fetch(kind, testing::configFor(fault));
  }
  std::exception_ptr fetch(Kind kind, const DownloadConfig& config) {
    const TransferContext context{{}, &clock_};
    try {
      testing::runOnVirtualTime(clock_, [&] {
        switch (kind) {
          case Kind::repository:
            DownloadUtils::downloadRepo(Repo::vad, models(), std::nullopt, {}, config, {},
                                        std::nullopt, context);
            break;
          case Kind::fileSet:
            DownloadUtils::downloadFiles(Repo::vad, kVadModel, models() / "set", config, {}, {},
                                         std::nullopt, context);
            break;
          case Kind::oneFile: {
            DownloadUtils::HubFile file;
            file.source.repoId = kVadRepo;
            file.path = "vocab.json";
            file.destination = targetOf(kind).destination;
            DownloadUtils::ensureHubFile(file, config, context);
            break;
          }
          case Kind::inMemory:
            memoryBody_ = DownloadUtils::fetchFile(
                ModelRegistry::baseURL() +
                    platform::net::testing::TestHub::resolveTarget(kVadRepo, "main", "vocab.json"),
                "vocab.json", 4, 1.0, context, config);
            break;
          case Kind::listing:
            listed_ = HFTreeLister::listFiles(
                kVadRepo, "main", "", [](const std::string&, bool) { return true; },
                DownloadUtils::sharedSession(),
                HFTreeLister::ListingOptions{HubEndpoint::registry(), config, context});
            break;
        }
      });
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }

  // A page fault hits the listing's own body: the page is what the hub serves hostile.
  void serveListingFault(HubFault fault) {
    using platform::net::testing::TestHttpResponse;
    using platform::net::testing::TestHub;
    hub_.addFile(kVadRepo, "main", "vocab.json", kContent);
    const std::string target = TestHub::treeTarget(kVadRepo, "main", "");
    const std::string page = hub_.treeBody(kVadRepo, "main", "");
    TestHttpResponse answer = TestHub::status(200, page);
    answer.headers.set("Content-Type", "application/json");
    switch (fault) {
      case HubFault::oversizedBody:
        answer.body =
            "[" + std::string(DownloadLimits::inMemoryBody + testing::kOversizedExtra, ' ') + "]";
        break;
      case HubFault::endlessBody:
        answer.body = "[                                ";
        answer.endless = true;
        break;
      case HubFault::htmlPage:
        answer = TestHub::htmlPage(200);
        break;
      case HubFault::truncatedBody:
        answer.headers.set("Content-Length", std::to_string(page.size() * 2));
        answer.stallAfterBytes = page.size() / 2;
        answer.closeAtStall = true;
        break;
      case HubFault::stalledBody:
        answer.stallAfterBytes = 0;
        break;
      default:
        testing::serveWithFault(hub_, fault, kVadRepo, "vocab.json", kContent, "", {}, {});
        return;
    }
    hub_.enqueue(target, answer);
  }

  void serve(Kind kind, HubFault fault) {
    if (kind == Kind::listing) return serveListingFault(fault);
    if (kind == Kind::inMemory && fault == HubFault::oversizedBody) {
      // In memory, the bound is the in-memory one.
      hub_.addFile(kVadRepo, "main", "vocab.json",
                   std::string(DownloadLimits::inMemoryBody + testing::kOversizedExtra, '{'));
      return;
    }
    if (kind == Kind::inMemory && fault == HubFault::truncatedBody) {
      // Without a listing, a cut body is one that ends before its announced length.
      hub_.addFile(kVadRepo, "main", "vocab.json", kContent);
      platform::net::testing::TestHttpResponse cut;
      cut.stallAfterBytes = kContent.size() / 2;
      cut.closeAtStall = true;
      for (int attempt = 0; attempt < 4; ++attempt) {
        hub_.enqueueShaped(
            platform::net::testing::TestHub::resolveTarget(kVadRepo, "main", "vocab.json"), cut);
      }
      return;
    }
    const Target target = targetOf(kind);
    if (kind == Kind::repository || kind == Kind::fileSet) {
      addCompiledModel(kVadRepo, "main", kVadModel);
    }
    testing::serveWithFault(hub_, fault, kVadRepo, target.path, kContent, target.folder,
                            target.destination, outside());
  }

  // The files a sound hub lists for the kind's fetch, and the bytes each holds.
  std::map<std::string, std::string> soundFiles(Kind kind) const {
    const std::string model = std::string(kVadModel);
    if (kind == Kind::repository || kind == Kind::fileSet) {
      return {{model + "/coremldata.bin", "{\"model\":\"" + model + "\"}"},
              {model + "/metadata.json", "{}"},
              {targetOf(kind).path, kContent}};
    }
    return {{"vocab.json", kContent}};
  }

  // What the fault's listing holds once the lister has refused what it must.
  std::vector<std::string> expectedListing(HubFault fault) const {
    std::vector<std::string> paths{"vocab.json"};
    if (fault == HubFault::spacedFolder) paths.push_back(testing::spacedFolderFile(""));
    if (fault == HubFault::relativeNextLink) paths.insert(paths.begin(), testing::kEarlierRootFile);
    return paths;
  }

  // After whatever the fault left, a download from a sound hub: it must leave exactly the files
  // that hub lists, with their bytes, and nothing half-done beside them.
  void expectASoundHubRepairsEverything(Kind kind) {
    platform::net::testing::TestHub sound;
    for (const auto& [path, content] : soundFiles(kind)) {
      sound.addFile(kVadRepo, "main", path, content);
    }
    ModelRegistry::setBaseURL(sound.baseURL());
    // A whole listing leaves nothing on disk: the fetch of its file stands in for it.
    const Kind later = kind == Kind::listing ? Kind::oneFile : kind;
    const std::exception_ptr error = fetch(later, quietConfig(2));
    ASSERT_FALSE(error) << "a sound hub after the fault: " << localizedDescription(error);
    if (later == Kind::inMemory) {
      EXPECT_EQ(memoryBody_, kContent);
      return;
    }
    const fs::path folder = targetOf(later).destination.parent_path();
    const std::string prefix = later == Kind::oneFile ? "" : std::string(kVadModel) + "/";
    for (const auto& [path, content] : soundFiles(later)) {
      const fs::path file = folder / path.substr(prefix.size());
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << file;
      EXPECT_EQ(readFile(file), content) << file;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
      EXPECT_FALSE(entry.path().string().ends_with(".partial.etag")) << entry.path();
    }
  }

  fs::path outside() const { return outside_.path() / "elsewhere.bin"; }

  static inline const std::string kContent = "{\"the\": \"file the hub lists\"}";
  platform::testing::TemporaryFolder outside_;
  std::string memoryBody_;
  std::vector<RemoteFile> listed_;
};

TEST_P(DownloadFaultTableTest, TheFetchRefusesOrSurvivesTheFault) {
  const auto [kind, fault] = GetParam();
  if (!applies(kind, fault)) GTEST_SKIP() << "no such case for this kind of fetch";
  serve(kind, fault);
  const std::exception_ptr error = fetch(kind, fault);
  const Target target = targetOf(kind);

  if (testing::failsTheFetch(fault)) {
    EXPECT_TRUE(error) << "the fault must fail the fetch";
    if (fault == HubFault::failedListing) {
      // The status is the cause, and the error says it.
      EXPECT_NE(localizedDescription(error).find("HTTP error 500"), std::string::npos)
          << localizedDescription(error);
      EXPECT_EQ(fileRequests(), 0u);
    }
    if (testing::refusesTheListing(fault) && error) {
      // Refused as it was read, for a reason that names the listing's fault, before any file.
      try {
        std::rethrow_exception(error);
      } catch (const DownloadError& refusal) {
        EXPECT_EQ(refusal.kind(), DownloadErrorKind::invalidResponse) << refusal.what();
        EXPECT_FALSE(refusal.reason().empty()) << refusal.what();
      } catch (...) {
        ADD_FAILURE() << "not a refused listing: " << localizedDescription(error);
      }
      EXPECT_EQ(fileRequests(), 0u);
    }
    // Each attempt stopped at the bound, short of what the hub offered; a listing makes one.
    const std::size_t attempts = kind == Kind::listing ? 1 : 4;
    if (fault == HubFault::oversizedBody) {
      EXPECT_LT(hub_.server().bytesSent(), attempts * testing::kOversizedExtra);
    }
    if (fault == HubFault::endlessBody) {
      const std::size_t bound = kind == Kind::listing || kind == Kind::inMemory
                                    ? static_cast<std::size_t>(DownloadLimits::inMemoryBody)
                                    : 0;
      EXPECT_LT(hub_.server().bytesSent(), attempts * (bound + testing::kBoundedTransferBytes));
    }
    // Nothing of a wrong body is kept, and no more than the listed size was ever written.
    EXPECT_FALSE(fs::exists(target.destination));
    std::error_code missing;
    const auto partialSize = fs::file_size(target.destination.string() + ".partial", missing);
    if (!missing) {
      EXPECT_LE(partialSize, kContent.size());
    }
    expectASoundHubRepairsEverything(kind);
    return;
  }
  ASSERT_FALSE(error) << localizedDescription(error);
  using platform::net::testing::TestHub;
  if (kind == Kind::listing) {
    std::vector<std::string> paths;
    for (const auto& file : listed_) paths.push_back(file.path);
    EXPECT_EQ(paths, expectedListing(fault));
  } else {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target.destination)));
    EXPECT_EQ(readFile(target.destination), kContent);
    EXPECT_EQ(hub_.requestsFor(TestHub::resolveTarget(kVadRepo, "main", target.path)).size(),
              testing::fileRequestsFor(fault));
    if (const auto alias = testing::aliasOf(fault, target.path)) {
      EXPECT_TRUE(hub_.requestsFor(TestHub::resolveTarget(kVadRepo, "main", *alias)).empty());
    }
    if (fault == HubFault::spacedFolder) {
      const fs::path extra =
          target.destination.parent_path().parent_path() / testing::spacedFolderFile(target.folder);
      EXPECT_EQ(readFile(extra), testing::kSpacedFolderContent);
    }
  }
  for (const auto& request : hub_.requests()) {
    EXPECT_EQ(request.target.find("evil"), std::string::npos) << request.target;
  }
  for (const auto& entry : fs::recursive_directory_iterator(models())) {
    EXPECT_EQ(entry.path().filename().string().find("evil"), std::string::npos);
  }
  if (fault == HubFault::linkAtPartial) {
    EXPECT_EQ(readFile(outside()), "someone else's file");
    EXPECT_FALSE(fs::is_symlink(target.destination));
  }
  expectASoundHubRepairsEverything(kind);
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<Kind, HubFault>>& info) {
  std::string name = std::string(kindName(std::get<0>(info.param))) + " " +
                     testing::faultName(std::get<1>(info.param));
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(KindsAndFaults, DownloadFaultTableTest,
                         ::testing::Combine(::testing::Values(Kind::repository, Kind::fileSet,
                                                              Kind::oneFile, Kind::inMemory,
                                                              Kind::listing),
                                            ::testing::ValuesIn(testing::allHubFaults())),
                         caseName);

}  // namespace
}  // namespace corvane
