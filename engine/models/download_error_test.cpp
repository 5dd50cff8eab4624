#include "engine/models/download_error.h"

#include <gtest/gtest.h>

#include "platform/net/net_error.h"

namespace corvane {
namespace {

struct MessageCase {
  const char* name;
  DownloadError error;
  const char* message;
  DownloadErrorKind kind;
};

TEST(DownloadErrorTest, MessagesReadAsTheUserSeesThem) {
  const MessageCase cases[] = {
      {"rate limit hides the status", DownloadError::rateLimited(429, "slow down"),
       "Hugging Face rate limit encountered: slow down", DownloadErrorKind::rateLimited},
      {"download failed",
       DownloadError::downloadFailed("a/b.bin",
                                     std::make_exception_ptr(platform::net::HttpStatusError(404))),
       "Failed to download a/b.bin: The operation couldn’t be completed. (HTTP error 404.)",
       DownloadErrorKind::downloadFailed},
      {"not found", DownloadError::modelNotFound("x.mlmodelc"), "Model file not found: x.mlmodelc",
       DownloadErrorKind::modelNotFound},
      {"html", DownloadError::htmlErrorResponse("dir", "<html>"),
       "HuggingFace returned HTML instead of JSON for dir (rate limit or server issue): <html>",
       DownloadErrorKind::htmlErrorResponse},
      {"invalid artifact", DownloadError::invalidArtifact("f", "empty file"),
       "Downloaded artifact for f is invalid (empty file); refusing to cache it.",
       DownloadErrorKind::invalidArtifact},
      {"stall of 120 s", DownloadError::stalled("f", 120),
       "Download of f stalled (no meaningful progress for 120s); cancelled for retry.",
       DownloadErrorKind::stalled},
      {"stall window cut toward zero", DownloadError::stalled("f", 90.9),
       "Download of f stalled (no meaningful progress for 90s); cancelled for retry.",
       DownloadErrorKind::stalled},
      {"offline", DownloadError::networkDisabled("fetchFile(vocab)"),
       "Corvane offline mode: fetchFile(vocab) blocked", DownloadErrorKind::networkDisabled},
      {"missing none", DownloadError::modelMissing("repo", {}),
       "Corvane offline mode: required models missing for repo: ", DownloadErrorKind::modelMissing},
      {"missing two", DownloadError::modelMissing("repo", {"a", "b"}),
       "Corvane offline mode: required models missing for repo: a, b",
       DownloadErrorKind::modelMissing},
      {"invalid response", DownloadError::invalidResponse(),
       "Received an invalid response from Hugging Face.", DownloadErrorKind::invalidResponse},
      {"invalid response with its status", DownloadError::invalidResponse(404),
       "Received an invalid response from Hugging Face (HTTP 404).",
       DownloadErrorKind::invalidResponse},
      {"a file list that cannot be used", DownloadError::invalidResponse(0, "it names m twice"),
       "Received an invalid response from Hugging Face (it names m twice).",
       DownloadErrorKind::invalidResponse},
      {"a failed listing",
       DownloadError::listingFailed("o/m/q8",
                                    std::make_exception_ptr(platform::net::HttpStatusError(403))),
       "Failed to list the files of o/m/q8: The operation couldn’t be completed. (HTTP error 403.)",
       DownloadErrorKind::downloadFailed},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(c.error.what(), c.message) << c.name;
    EXPECT_EQ(c.error.errorDescription(), c.message) << c.name;
    EXPECT_EQ(c.error.kind(), c.kind) << c.name;
  }
}

TEST(DownloadErrorTest, KeepsThePayloadOfItsCase) {
  const auto limited = DownloadError::rateLimited(503, "m");
  EXPECT_EQ(limited.statusCode(), 503);
  EXPECT_EQ(limited.message(), "m");
  const auto stalled = DownloadError::stalled("p", 90.9);
  EXPECT_EQ(stalled.path(), "p");
  EXPECT_DOUBLE_EQ(stalled.window(), 90.9);
  const auto missing = DownloadError::modelMissing("r", {"x"});
  EXPECT_EQ(missing.repo(), "r");
  EXPECT_EQ(missing.missing(), std::vector<std::string>{"x"});
  const auto unusable = DownloadError::invalidResponse(0, "why");
  EXPECT_EQ(unusable.reason(), "why");
  EXPECT_EQ(unusable.statusCode(), 0);
  const auto listing = DownloadError::listingFailed(
      "o/m", std::make_exception_ptr(platform::net::HttpStatusError(500)));
  EXPECT_TRUE(listing.isListing());
  EXPECT_EQ(listing.path(), "o/m");
  EXPECT_FALSE(DownloadError::downloadFailed("o/m", listing.underlying()).isListing());
}

// A name from the hub cannot break the message's line, and the field still holds it as it came.
TEST(DownloadErrorTest, EscapesControlCharactersInTheMessageOnly) {
  const auto forged = DownloadError::invalidArtifact("a\x1b[2Jb", "line\nbreak");
  EXPECT_STREQ(
      forged.what(),
      "Downloaded artifact for a\\x1b[2Jb is invalid (line\\nbreak); refusing to cache it.");
  EXPECT_EQ(forged.path(), "a\x1b[2Jb");
  EXPECT_EQ(forged.reason(), "line\nbreak");
}

}  // namespace
}  // namespace corvane
