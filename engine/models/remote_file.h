#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// One file of a repository listing.
struct RemoteFile {
  struct ContentID {
    enum class Kind { lfsSHA256, gitBlobSHA1 };

    Kind kind = Kind::lfsSHA256;
    std::string value;  // hex, as the listing gives it

    static ContentID lfsSHA256(std::string value) { return {Kind::lfsSHA256, std::move(value)}; }
    static ContentID gitBlobSHA1(std::string value) {
      return {Kind::gitBlobSHA1, std::move(value)};
    }

    friend bool operator==(const ContentID&, const ContentID&) = default;
  };

  std::string path;  // from the repository root, "/"-separated
  std::int64_t size = -1;
  std::optional<ContentID> contentID;

  friend bool operator==(const RemoteFile&, const RemoteFile&) = default;
};

}  // namespace corvane
