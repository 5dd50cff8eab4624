#include "engine/models/hf_tree_lister.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>

#include "engine/models/download_error.h"
#include "engine/models/download_limits.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "engine/models/retry_policy.h"
#include "engine/models/testing/hub_test_support.h"
#include "platform/log/capture_sink.h"
#include "platform/net/testing/loopback_http_server.h"
#include "platform/net/testing/test_hub.h"

namespace corvane {
namespace {

using platform::net::testing::TestHttpResponse;
using platform::net::testing::TestHub;

using testing::kRepo;

TestHttpResponse json(std::string body, int status = 200) {
  TestHttpResponse response = TestHub::status(status, std::move(body));
  response.headers.set("Content-Type", "application/json");
  return response;
}

class TreeListerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ModelRegistry::setBaseURL(hub_.baseURL());
    env_.set("HF_TOKEN", "secret");
  }

  std::vector<RemoteFile> list(
      const std::string& path,
      HFTreeLister::IncludeRule include = [](const std::string&, bool) { return true; }) {
    return HFTreeLister::listFiles(kRepo, "main", path, include, session_);
  }

  std::vector<std::string> paths(const std::vector<RemoteFile>& files) {
    std::vector<std::string> result;
    for (const auto& file : files) result.push_back(file.path);
    return result;
  }

  template <typename E>
  E thrownBy(const std::function<void()>& action) {
    try {
      action();
    } catch (const E& error) {
      return error;
    }
    throw std::runtime_error("expected error not thrown");
  }

  testing::ScopedEnvironment env_;
  TestHub hub_;
  platform::net::HttpSession session_;
};

TEST_F(TreeListerTest, FollowsPagesAndDescendsIntoAcceptedDirectoriesInPlace) {
  hub_.addFile(kRepo, "main", "a.json", "{}");
  hub_.addFile(kRepo, "main", "b.mlmodelc/coremldata.bin", "bin");
  hub_.addFile(kRepo, "main", "b.mlmodelc/model.onnx", "onnx");
  hub_.addFile(kRepo, "main", "c.txt", "c");
  hub_.addFile(kRepo, "main", "skip/x.bin", "x");
  hub_.setPageSize(2);

  const auto files = list(
      "", [](const std::string& path, bool isDirectory) { return !isDirectory || path != "skip"; });
  EXPECT_EQ(paths(files), (std::vector<std::string>{"a.json", "b.mlmodelc/coremldata.bin",
                                                    "b.mlmodelc/model.onnx", "c.txt"}));
  EXPECT_TRUE(hub_.requestsFor(TestHub::treeTarget(kRepo, "main", "skip")).empty());
  EXPECT_EQ(hub_.requestsFor(TestHub::treeTarget(kRepo, "main", "")).size(), 1u);
  EXPECT_EQ(hub_.requestsFor(TestHub::treeTarget(kRepo, "main", "") + "?cursor=1").size(), 1u);
  for (const auto& request : hub_.requests()) {
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer secret") << request.target;
  }
}

TEST_F(TreeListerTest, ReadsSizesAndContentIdsOfTheListing) {
  const std::string kSha256 = std::string(32, 'a') + std::string(32, 'F');
  const std::string kBlob = std::string(40, '0');
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), json(R"([
    {"type":"file","path":"both","size":10,"oid":"blob1","lfs":{"oid":")" +
                                                            kSha256 + R"(","size":10}},
    {"type":"file","path":"lfsNull","size":1,"oid":"blob2","lfs":null},
    {"type":"file","path":"lfsEmpty","size":1,"oid":"blob3","lfs":{}},
    {"type":"file","path":"blobOnly","size":2,"oid":")" + kBlob +
                                                            R"("},
    {"type":"file","path":"noSize"},
    {"type":"file","path":"fraction","size":1.5},
    {"type":"file","path":"whole","size":3.0},
    {"type":"symlink","path":"link"},
    {"type":"file","path":"/abs"},
    {"type":"file","path":"a/../b"},
    {"type":"file","path":"./c"},
    {"type":"file","path":"d/."},
    {"type":"file","path":"e//f"},
    {"type":"file","path":"g/"},
    {"type":"file","path":""},
    {"type":"file"},
    {"path":"untyped"},
    {"type":"file","path":"..."}
  ])"));
  using ID = RemoteFile::ContentID;
  EXPECT_EQ(list(""), (std::vector<RemoteFile>{
                          {"both", 10, ID::lfsSHA256(kSha256)},
                          {"lfsNull", 1, std::nullopt},
                          {"lfsEmpty", 1, std::nullopt},
                          {"blobOnly", 2, ID::gitBlobSHA1(kBlob)},
                          {"noSize", -1, std::nullopt},
                          {"fraction", -1, std::nullopt},
                          {"whole", 3, std::nullopt},
                          {"...", -1, std::nullopt},
                      }));
}

TEST_F(TreeListerTest, TheHubsOwnListingCarriesItsDigests) {
  hub_.addFile(kRepo, "main", "q8/big.bin", "payload");
  TestHub::FileOptions blob;
  blob.lfs = false;
  hub_.addFile(kRepo, "main", "q8/vocab.json", "{}", blob);
  const auto files = list("q8");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, "q8/big.bin");
  EXPECT_EQ(files[0].size, 7);
  EXPECT_EQ(files[0].contentID->kind, RemoteFile::ContentID::Kind::lfsSHA256);
  EXPECT_EQ(files[0].contentID->value.size(), 64u);
  EXPECT_EQ(files[1].contentID->kind, RemoteFile::ContentID::Kind::gitBlobSHA1);
}

TEST_F(TreeListerTest, ARepeatedCursorStopsWithTheFilesSoFar) {
  const std::string first = TestHub::treeTarget(kRepo, "main", "");
  const std::string second = first + "?cursor=9";
  TestHttpResponse selfLinked = json(R"([{"type":"file","path":"one"}])");
  selfLinked.headers.set("Link", "<" + hub_.baseURL() + first + ">; rel=\"next\"");
  hub_.enqueue(first, selfLinked);

  platform::log::ScopedCaptureSink sink;
  EXPECT_EQ(paths(list("")), std::vector<std::string>{"one"});
  EXPECT_EQ(testing::messagesOf(sink, "HFTreeLister"),
            std::vector<std::string>{"Pagination cursor for repo root repeats " + hub_.baseURL() +
                                     first + "; stopping after 1 page(s)."});

  TestHttpResponse toSecond = json(R"([{"type":"file","path":"p1"}])");
  toSecond.headers.set("Link", "<" + hub_.baseURL() + second + ">; rel=\"next\"");
  TestHttpResponse toFirst = json(R"([{"type":"file","path":"p1"},{"type":"file","path":"p2"}])");
  toFirst.headers.set("Link", "<" + hub_.baseURL() + first + ">; rel=\"next\"");
  hub_.enqueue(first, toSecond);
  hub_.enqueue(second, toFirst);
  // The file both pages list is one file.
  EXPECT_EQ(paths(list("")), (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(testing::messagesOf(sink, "HFTreeLister").back().ends_with("after 2 page(s)."));
}

TEST_F(TreeListerTest, AnEmptyArrayIsAnEmptyListing) {
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), json("[]"));
  EXPECT_TRUE(list("").empty());
}

TEST_F(TreeListerTest, BadPagesFailTheWholeListing) {
  constexpr const char* kFailed =
      "Failed to list the files of org/model/sub: The operation couldn’t be "
      "completed. (HTTP error ";
  const struct {
    const char* name;
    TestHttpResponse page;
    DownloadErrorKind kind;
    std::string message;
  } cases[] = {
      {"429", TestHub::rateLimited(429, "5"), DownloadErrorKind::rateLimited,
       "Hugging Face rate limit encountered: Rate limited while listing files in sub (HTTP 429)"},
      {"503", TestHub::rateLimited(503, ""), DownloadErrorKind::rateLimited,
       "Hugging Face rate limit encountered: Rate limited while listing files in sub (HTTP 503)"},
      // The status decides before the body, whatever the body holds.
      {"404 object", json(R"({"error":"Repository not found"})", 404),
       DownloadErrorKind::invalidResponse,
       "Received an invalid response from Hugging Face (HTTP 404)."},
      {"404 text", TestHub::status(404, "Entry not found"), DownloadErrorKind::invalidResponse,
       "Received an invalid response from Hugging Face (HTTP 404)."},
      {"500 empty array", json("[]", 500), DownloadErrorKind::downloadFailed,
       std::string(kFailed) + "500.)"},
      {"502 text", TestHub::status(502, "Bad Gateway"), DownloadErrorKind::downloadFailed,
       std::string(kFailed) + "502.)"},
      {"401 text", TestHub::status(401, "Invalid credentials"), DownloadErrorKind::downloadFailed,
       std::string(kFailed) + "401.)"},
      {"html page", TestHub::htmlPage(500), DownloadErrorKind::downloadFailed,
       std::string(kFailed) + "500.)"},
      {"html page with 200", TestHub::htmlPage(200), DownloadErrorKind::htmlErrorResponse, ""},
      {"string among objects", json(R"([{"type":"file","path":"a"},"b"])"),
       DownloadErrorKind::invalidResponse, "Received an invalid response from Hugging Face."},
      // Whatever the parser or the transfer said of it, it is no file list.
      {"empty body", json(""), DownloadErrorKind::invalidResponse,
       "Received an invalid response from Hugging Face."},
      {"text", json("Service temporarily unavailable"), DownloadErrorKind::invalidResponse,
       "Received an invalid response from Hugging Face."},
      {"past its size bound",
       json("[" + std::string(static_cast<std::size_t>(DownloadLimits::inMemoryBody), ' ') + "]"),
       DownloadErrorKind::invalidResponse, "Received an invalid response from Hugging Face."},
  };
  for (const auto& c : cases) {
    hub_.enqueue(TestHub::treeTarget(kRepo, "main", "sub"), c.page);
    const auto error = thrownBy<DownloadError>([&] { list("sub"); });
    EXPECT_EQ(error.kind(), c.kind) << c.name;
    if (!c.message.empty()) {
      EXPECT_EQ(error.what(), c.message) << c.name;
    }
    if (c.kind == DownloadErrorKind::invalidResponse && c.page.status != 200) {
      EXPECT_EQ(error.statusCode(), c.page.status) << c.name;
    }
  }
  // A server error is worth another attempt; a refusal is not.
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), json("[]", 500));
  EXPECT_TRUE(RetryPolicy::isRetryable(
      std::make_exception_ptr(thrownBy<DownloadError>([&] { list(""); }))));
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), TestHub::status(401, "no"));
  const auto refused = thrownBy<DownloadError>([&] { list(""); });
  EXPECT_FALSE(RetryPolicy::isRetryable(std::make_exception_ptr(refused)));
  EXPECT_EQ(refused.path(), kRepo);
  EXPECT_TRUE(refused.isListing());
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), TestHub::rateLimited(429, ""));
  EXPECT_EQ(thrownBy<DownloadError>([&] { list(""); }).statusCode(), 429);
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), TestHub::rateLimited(429, ""));
  EXPECT_STREQ(thrownBy<DownloadError>([&] { list(""); }).what(),
               "Hugging Face rate limit encountered: Rate limited while listing files (HTTP 429)");
}

TEST_F(TreeListerTest, AnErrorInANestedDirectoryDiscardsEverything) {
  hub_.addFile(kRepo, "main", "a.txt", "a");
  hub_.addFile(kRepo, "main", "dir/b.txt", "b");
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", "dir"), TestHub::rateLimited(503, ""));
  EXPECT_THROW(list(""), DownloadError);
}

TEST_F(TreeListerTest, ANextPageElsewhereIsRefusedBeforeItIsAsked) {
  const struct {
    std::string name;
    std::string next;
  } cases[] = {
      {"another host", hub_.otherHostBaseURL() + TestHub::treeTarget(kRepo, "main", "") + "?c=1"},
      {"another listing on the hub",
       hub_.baseURL() + TestHub::treeTarget("other/repo", "main", "") + "?c=1"},
  };
  for (const auto& c : cases) {
    hub_.clearRequests();
    TestHttpResponse page = json(R"([{"type":"file","path":"a"}])");
    page.headers.set("Link", "<" + c.next + ">; rel=\"next\"");
    hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), page);
    const auto error = thrownBy<DownloadError>([&] { list(""); });
    EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse) << c.name;
    // Only the first page was asked for, with the token; nothing of the other place was read.
    const auto requests = hub_.requests();
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].headers.value("Authorization"), "Bearer secret");
  }
}

TEST_F(TreeListerTest, RelativeNextLinksAreResolvedAgainstThePage) {
  hub_.addFile(kRepo, "main", "q8/a.bin", "a");
  hub_.addFile(kRepo, "main", "q8/b.bin", "b");
  hub_.addFile(kRepo, "main", "q8/c.bin", "c");
  hub_.setPageSize(1);
  hub_.setPageLinkBase("");  // "</api/models/...?cursor=N>"
  EXPECT_EQ(paths(list("q8")), (std::vector<std::string>{"q8/a.bin", "q8/b.bin", "q8/c.bin"}));

  // Query and path references too.
  const std::string first = TestHub::treeTarget(kRepo, "main", "q8");
  for (const char* link : {"<?cursor=1>; rel=\"next\"", "<q8?cursor=1>; rel=\"next\""}) {
    TestHttpResponse page = json(R"([{"type":"file","path":"q8/a.bin"}])");
    page.headers.set("Link", link);
    hub_.enqueue(first, page);
    hub_.enqueue(first + "?cursor=1", json(R"([{"type":"file","path":"q8/b.bin"}])"));
    EXPECT_EQ(paths(list("q8")), (std::vector<std::string>{"q8/a.bin", "q8/b.bin"})) << link;
  }
}

TEST_F(TreeListerTest, ALinkThatCannotBeFollowedFailsTheListing) {
  platform::log::ScopedCaptureSink sink;
  for (const char* target : {"file:///etc/passwd", "http://[::1", "ftp://127.0.0.1/x"}) {
    hub_.clearRequests();
    TestHttpResponse page = json(R"([{"type":"file","path":"a"}])");
    page.headers.set("Link", "<" + std::string(target) + ">; rel=\"next\"");
    hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), page);
    const auto error = thrownBy<DownloadError>([&] { list(""); });
    EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse) << target;
    EXPECT_EQ(error.reason(), "the link to the next page of the repo root cannot be followed: " +
                                  std::string(target));
    EXPECT_EQ(hub_.requests().size(), 1u) << target;
  }
  EXPECT_EQ(testing::messagesOf(sink, "HFTreeLister").back(),
            "Refusing the hub's file listing: the link to the next page of the repo root cannot "
            "be followed: ftp://127.0.0.1/x");
}

// What the hub writes in a header or a body reaches the log and the error as one line of plain
// text, and a listed name with a control character is left out like one with ESC.
TEST_F(TreeListerTest, TheHubsTextIsShownWithItsControlCharactersEscaped) {
  platform::log::ScopedCaptureSink sink;
  TestHttpResponse linked = json(R"([{"type":"file","path":"a"}])");
  linked.headers.set("Link",
                     "<\x1b[2J\x1b]0;owned\x07\xc2\x9b"
                     "31m>; rel=\"next\"");
  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""), linked);
  const std::string shownLink =
      "the link to the next page of the repo root cannot be followed: "
      "\\x1b[2J\\x1b]0;owned\\x07\\u009b31m";
  EXPECT_EQ(thrownBy<DownloadError>([&] { list(""); }).reason(), shownLink);
  EXPECT_EQ(testing::messagesOf(sink, "HFTreeLister").back(),
            "Refusing the hub's file listing: " + shownLink);

  hub_.enqueue(TestHub::treeTarget(kRepo, "main", "sub"),
               TestHub::status(200, "  <html>\r\n[ERROR] forged line\x1b[31m"));
  const auto markup = thrownBy<DownloadError>([&] { list("sub"); });
  EXPECT_EQ(markup.kind(), DownloadErrorKind::htmlErrorResponse);
  EXPECT_STREQ(markup.what(),
               "HuggingFace returned HTML instead of JSON for sub (rate limit or server issue): "
               "<html>\\r\\n[ERROR] forged line\\x1b[31m");

  hub_.enqueue(TestHub::treeTarget(kRepo, "main", ""),
               json(R"([{"type":"file","path":"a\u009b31m.bin"},{"type":"file","path":"b.bin"},)"
                    R"({"type":"file","path":"c\u2028d.bin"}])"));
  EXPECT_EQ(paths(list("")), std::vector<std::string>{"b.bin"});
}

TEST_F(TreeListerTest, OfflineModeSendsNothing) {
  ModelRegistry::setBaseURL("https://hub.example");
  DownloadUtils::setOfflineMode(true);
  const auto error = thrownBy<DownloadError>([&] { list(""); });
  DownloadUtils::setOfflineMode(false);
  EXPECT_EQ(error.kind(), DownloadErrorKind::networkDisabled);
  EXPECT_EQ(error.operation(), "listTree(/api/models/org/model/tree/main)");
  EXPECT_TRUE(hub_.requests().empty());
}

// A hub whose tree listings a function writes from the folder asked for.
class ScriptedTreeHub {
 public:
  using Listing = std::function<std::string(const std::string& folder)>;

  explicit ScriptedTreeHub(Listing listing)
      : listing_(std::move(listing)),
        server_([this](const auto& request) { return answer(request); }) {
    ModelRegistry::setBaseURL(server_.baseURL());
  }

  std::size_t requests() const { return requests_.load(); }

 private:
  TestHttpResponse answer(const platform::net::testing::TestHttpRequest& request) {
    ++requests_;
    const std::string root = TestHub::treeTarget(kRepo, "main", "");
    std::string folder = request.target.substr(std::min(request.target.size(), root.size()));
    if (folder.starts_with("/")) folder.erase(0, 1);
    return json(listing_(folder));
  }

  Listing listing_;
  std::atomic<std::size_t> requests_{0};
  platform::net::testing::LoopbackHttpServer server_;
};

std::vector<RemoteFile> listEverything(const std::string& path) {
  return HFTreeLister::listFiles(
      kRepo, "main", path, [](const auto&, bool) { return true; }, platform::net::HttpSession());
}

TEST(TreeListerBoundsTest, AFolderListedInsideItselfIsSkipped) {
  ScriptedTreeHub hub([](const std::string&) {
    return R"([{"type":"directory","path":"Encoder.mlmodelc"},
               {"type":"file","path":"Encoder.mlmodelc/model.onnx"},
               {"type":"file","path":"Decoder.mlmodelc/model.onnx"},
               {"type":"directory","path":"Encoder.mlmodelc/"}])";
  });
  platform::log::ScopedCaptureSink sink;

  const auto files = listEverything("Encoder.mlmodelc");

  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].path, "Encoder.mlmodelc/model.onnx");
  EXPECT_EQ(hub.requests(), 1u);
}

TEST(TreeListerBoundsTest, AListingThatGoesEverDeeperIsRefusedAfterABoundedNumberOfRequests) {
  ScriptedTreeHub hub([](const std::string& folder) {
    return R"([{"type":"directory","path":")" + folder + R"(/a"}])";
  });
  platform::log::ScopedCaptureSink sink;

  try {
    listEverything("a");
    FAIL() << "expected a DownloadError";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse);
  }
  EXPECT_GT(hub.requests(), 1u);
  EXPECT_LE(hub.requests(), 33u);
}

// Pages without a network: each answer comes from `page` with the number of the request.
std::vector<RemoteFile> listPages(const std::function<HFTreeLister::Page(std::size_t)>& page,
                                  std::size_t& requests) {
  return HFTreeLister::listFiles(
      kRepo, "main", "", [](const auto&, bool) { return true; },
      [&](const std::string&) { return page(requests++); });
}

HFTreeLister::Page pageOf(std::string body, std::optional<std::string> next = std::nullopt) {
  HFTreeLister::Page page{std::move(body), {}};
  page.response.statusCode = 200;
  if (next) page.response.headers.set("Link", "<" + *next + ">; rel=\"next\"");
  return page;
}

TEST(TreeListerBoundsTest, EndlessPagesAndHugeListingsAreRefused) {
  ModelRegistry::setBaseURL("https://hub.example");
  platform::log::ScopedCaptureSink sink;
  const struct {
    const char* name;
    std::function<HFTreeLister::Page(std::size_t)> page;
    std::size_t maxRequests;
  } cases[] = {
      {"endless distinct pages",
       [](std::size_t number) {
         return pageOf(R"([{"type":"file","path":"f"}])",
                       "https://hub.example/next?cursor=" + std::to_string(number));
       },
       1000},
      {"more folders than pages",
       [](std::size_t number) {
         if (number > 0) return pageOf("[]");
         std::string body = "[";
         for (int folder = 0; folder <= 1000; ++folder) {
           body += R"({"type":"directory","path":"d)" + std::to_string(folder) + R"("},)";
         }
         body.back() = ']';
         return pageOf(std::move(body));
       },
       1000},
      {"one page of too many entries",
       [](std::size_t) {
         std::string body = "[";
         for (int entry = 0; entry <= 100000; ++entry) body += R"({"type":"file","path":"f"},)";
         body.back() = ']';
         return pageOf(std::move(body));
       },
       1},
  };
  for (const auto& c : cases) {
    std::size_t requests = 0;
    try {
      listPages(c.page, requests);
      ADD_FAILURE() << c.name << ": expected a DownloadError";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse) << c.name;
    }
    EXPECT_LE(requests, c.maxRequests) << c.name;
  }
}

// Listings without a network: each folder's page comes from `folders`, keyed by the folder.
std::vector<RemoteFile> listFolders(const std::map<std::string, std::string>& folders) {
  ModelRegistry::setBaseURL("https://hub.example");
  const std::string root = "https://hub.example/api/models/org/model/tree/main";
  return HFTreeLister::listFiles(
      kRepo, "main", "", [](const auto&, bool) { return true; },
      [&](const std::string& url) {
        const std::string folder = url == root ? "" : url.substr(root.size() + 1);
        return pageOf(folders.at(folder));
      });
}

std::string fileEntry(const std::string& path, const std::string& extra = "") {
  return R"({"type":"file","size":1,"path":")" + path + "\"" + extra + "}";
}

TEST(TreeListerPlacementTest, AFileListThatCannotBePlacedIsRefusedWithTheReason) {
  platform::log::ScopedCaptureSink sink;
  const std::string longName(243, 'n');
  const std::string sha256 = std::string(",\"lfs\":{\"oid\":\"");
  const struct {
    const char* name;
    std::map<std::string, std::string> folders;
    std::string reason;
  } cases[] = {
      {"a file and a folder on one page",
       {{"", "[" + fileEntry("m") + R"(,{"type":"directory","path":"m"}])"}, {"m", "[]"}},
       "it names m both as a file and as a folder (m)"},
      {"a file and a file inside it",
       {{"", "[" + fileEntry("m") + "," + fileEntry("m/x.bin") + "]"}},
       "it names m both as a file and as a folder (m/x.bin)"},
      {"a folder listed first",
       {{"", R"([{"type":"directory","path":"m"},)" + fileEntry("m") + "]"},
        {"m", "[" + fileEntry("m/x.bin") + "]"}},
       "it names m both as a file and as a folder (m)"},
      {"a partial file",
       {{"", "[" + fileEntry("w.bin") + "," + fileEntry("w.bin.partial") + "]"}},
       "it names w.bin.partial, a name the download keeps for its own working files"},
      {"a validator",
       {{"", "[" + fileEntry("w.bin.partial.etag") + "]"}},
       "it names w.bin.partial.etag, a name the download keeps for its own working files"},
      {"a transfer's lock",
       {{"", "[" + fileEntry("w.bin.partial.lock") + "]"}},
       "it names w.bin.partial.lock, a name the download keeps for its own working files"},
      {"the revision marker",
       {{"", "[" + fileEntry(".corvane-revision") + "]"}},
       "it names .corvane-revision, a name the download keeps for its own working files"},
      {"a folder named as a partial file",
       {{"", R"([{"type":"directory","path":"d.partial"}])"},
        {"d.partial", "[" + fileEntry("d.partial/x") + "]"}},
       "it names d.partial/x, a name the download keeps for its own working files"},
      {"a name too long beside its working files",
       {{"", "[" + fileEntry(longName) + "]"}},
       "the name of " + longName + " is too long to be saved on this computer"},
      {"a folder name too long",
       {{"", R"([{"type":"directory","path":")" + std::string(256, 'd') + R"("}])"},
        {std::string(256, 'd'), "[" + fileEntry(std::string(256, 'd') + "/x") + "]"}},
       "the name of " + std::string(256, 'd') + "/x is too long to be saved on this computer"},
      {"a short SHA-256",
       {{"", "[" + fileEntry("a", sha256 + "abc123\"}") + "]"}},
       "it gives a malformed SHA-256 digest for a"},
      {"a SHA-256 of letters",
       {{"", "[" + fileEntry("a", sha256 + std::string(64, 'z') + "\"}") + "]"}},
       "it gives a malformed SHA-256 digest for a"},
      {"a blob id of SHA-256 length",
       {{"", "[" + fileEntry("a", ",\"oid\":\"" + std::string(64, 'a') + "\"") + "]"}},
       "it gives a malformed git blob digest for a"},
  };
  for (const auto& c : cases) {
    try {
      listFolders(c.folders);
      ADD_FAILURE() << c.name << ": expected a DownloadError";
    } catch (const DownloadError& error) {
      EXPECT_EQ(error.kind(), DownloadErrorKind::invalidResponse) << c.name;
      EXPECT_EQ(error.reason(), c.reason) << c.name;
      EXPECT_EQ(testing::messagesOf(sink, "HFTreeLister").back(),
                "Refusing the hub's file listing: " + c.reason)
          << c.name;
    }
  }
}

TEST(TreeListerPlacementTest, NamesAndDigestsThatFitAreKept) {
  platform::log::ScopedCaptureSink sink;
  const std::string longest(242, 'n');
  const std::string digest = std::string(64, 'A');
  const auto files =
      listFolders({{"", "[" + fileEntry(longest) + "," + fileEntry("w.partial.bin") + "," +
                            fileEntry("m.bin", ",\"lfs\":{\"oid\":\"" + digest + "\"}") + "," +
                            fileEntry("m.bin") + R"(,{"type":"directory","path":"dir"}])"},
                   {"dir", "[" + fileEntry("dir/" + std::string(255, 'f').substr(13)) + "]"}});
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0].path, longest);
  EXPECT_EQ(files[2].contentID, RemoteFile::ContentID::lfsSHA256(digest));
}

TEST(IncludeRuleTest, NamesMatchLastComponentsAndPathsWholePaths) {
  const auto names = HFTreeLister::includeNames({"config.json"});
  EXPECT_TRUE(names("config.json", false));
  EXPECT_TRUE(names("a/b/config.json", false));
  EXPECT_FALSE(names("config.json", true));
  EXPECT_FALSE(names("a/config.jsonx", false));
  const auto paths = HFTreeLister::includePaths({"q8/vocab.json"});
  EXPECT_TRUE(paths("q8/vocab.json", false));
  EXPECT_FALSE(paths("vocab.json", false));
  EXPECT_FALSE(paths("q8/vocab.json", true));
}

}  // namespace
}  // namespace corvane
