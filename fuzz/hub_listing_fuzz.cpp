// The hub's folder listings, pages of JSON linked by "Link" headers, which decide what the
// model download fetches and where it puts it.
//
// Input: pages separated by a line "--page--"; each page is its "Link" header on the first
// line, then its body. The pages answer the lister's requests in turn, over and over.
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/app_logger.h"
#include "engine/models/download_error.h"
#include "engine/models/hf_tree_lister.h"
#include "engine/models/hub_request.h"
#include "engine/models/model_registry.h"
#include "fuzz/fuzz_support.h"
#include "platform/json/json.h"
#include "platform/net/url.h"

namespace {

using corvane::HFTreeLister::Page;

constexpr std::size_t kMaxPages = 1000;
// The listing's first page on the public hub, the registry's address when nothing names another.
const std::string kFirstPage =
    std::string(corvane::ModelRegistry::kPublicHubURL) + "/api/models/org/model/tree/main";

Page pageOf(std::string_view text) {
  const std::size_t lineEnd = text.find('\n');
  Page page{std::string(lineEnd == std::string_view::npos ? "" : text.substr(lineEnd + 1)), {}};
  page.response.statusCode = 200;
  const std::string_view link = text.substr(0, lineEnd);
  if (!link.empty()) page.response.headers.set("Link", std::string(link));
  return page;
}

// A path the download may join to its folder, and the only spelling of its file there:
// relative, without empty, "." or ".." parts.
bool isPlainRelativePath(std::string_view path) {
  for (const std::string_view part : sayl::fuzz::split(path, "/")) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// A page the listing asks for: on the hub, in this repository's tree at this revision.
bool staysInTheTree(const std::string& url) {
  const auto page = platform::net::Url::parse(url);
  const auto first = platform::net::Url::parse(kFirstPage);
  return page && page->sameOrigin(*first) && page->path().starts_with(first->path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sayl::fuzz::discardLogs();
  corvane::AppLogger::setMirrorsToConsole(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> pages =
      sayl::fuzz::split(sayl::fuzz::textOf(data, size), "\n--page--\n");
  for (const std::string_view page : pages) {
    corvane::HFTreeLister::nextPageURL(pageOf(page).response, kFirstPage);
  }

  std::size_t requests = 0;
  // A hub answers as long as it is asked: past the pages given, they come round again.
  const auto fetch = [&](const std::string& url) {
    sayl::fuzz::require(staysInTheTree(url), "a listing asks only for pages of its own tree");
    return pageOf(pages[requests++ % pages.size()]);
  };
  std::vector<corvane::RemoteFile> files;
  try {
    files = corvane::HFTreeLister::listFiles(
        "org/model", "main", "", [](const std::string&, bool) { return true; }, fetch);
  } catch (const corvane::DownloadError&) {
  } catch (const platform::json::JsonError&) {
  } catch (const corvane::ModelRegistry::Error&) {
  }
  sayl::fuzz::require(requests <= kMaxPages, "a listing makes a bounded number of requests");
  std::set<std::string> paths;
  for (const corvane::RemoteFile& file : files) {
    sayl::fuzz::require(isPlainRelativePath(file.path), "a listed file stays inside the folder");
    sayl::fuzz::require(paths.insert(file.path).second, "a file is listed once");
  }
  return 0;
}
