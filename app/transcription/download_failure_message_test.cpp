#include "app/transcription/download_failure_message.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/transcription/model_manager_error.h"
#include "engine/models/download_error.h"
#include "platform/error/error.h"
#include "platform/net/net_error.h"
#include "platform/net/network_text.h"

namespace sayl {
namespace {

using corvane::DownloadError;
using platform::net::NetError;
using platform::net::NetErrorKind;

template <typename E>
std::exception_ptr error(E value) {
  return std::make_exception_ptr(std::move(value));
}

std::exception_ptr httpFailure(int status) {
  return error(DownloadError::downloadFailed(
      "vocab.json", std::make_exception_ptr(platform::net::HttpStatusError(status))));
}

TEST(DownloadFailureMessage, SaysWhatFailedInTheUsersWordsWithWhatToCheck) {
  const std::string mirror = "http://127.0.0.1:8080";
  const std::string publicHub = "https://huggingface.co";
  const struct {
    const char* name;
    std::exception_ptr failure;
    std::string hub;
    std::string message;
  } cases[] = {
      {"a missing folder on a configured hub", error(DownloadError::invalidResponse(404)), mirror,
       "The model hub at 127.0.0.1:8080 does not have this model. Try again later; a mirror must "
       "hold every file of the model. If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that "
       "address."},
      {"a missing file", error(DownloadError::modelNotFound("Encoder.mlmodelc")), publicHub,
       "Hugging Face does not have the file Encoder.mlmodelc. Try again later; a mirror must hold "
       "every file of the model."},
      {"a missing file answered 404", httpFailure(404), mirror,
       "The model hub at 127.0.0.1:8080 does not have the file vocab.json. Try again later; a "
       "mirror must hold every file of the model. If you set REGISTRY_URL or MODEL_REGISTRY_URL, "
       "check that address."},
      {"refused access", httpFailure(401), publicHub,
       "Hugging Face refused access to the file vocab.json. Check the access token in HF_TOKEN, "
       "or that the model is public."},
      {"a server error", httpFailure(503), publicHub,
       "Hugging Face had a server error (HTTP 503). Try again later."},
      {"a listing refused",
       error(DownloadError::listingFailed(
           "org/model", std::make_exception_ptr(platform::net::HttpStatusError(403)))),
       publicHub,
       "Hugging Face refused access to the list of files of org/model. Check the access token in "
       "HF_TOKEN, or that the model is public."},
      {"a listing that is no file list", error(DownloadError::invalidResponse()), mirror,
       "The model hub at 127.0.0.1:8080 sent something other than the list of the model's files. "
       "Try again later; if it keeps happening, a proxy or captive portal may be answering instead "
       "of the hub. If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that address."},
      {"a file list that cannot be used",
       error(DownloadError::invalidResponse(0, "it names m both as a file and as a folder")),
       publicHub,
       "The list of the model's files from Hugging Face cannot be used: it names m both as a file "
       "and as a folder."},
      {"a hub address with a password", error(DownloadError::invalidResponse(404)),
       "http://user:secret@mirror lan",
       "The model hub at http://<credentials hidden>@mirror lan does not have this model. Try "
       "again later; a mirror must hold every file of the model. If you set REGISTRY_URL or "
       "MODEL_REGISTRY_URL, check that address."},
      // A mirror out of reach is the mirror's to mend, not the internet connection's.
      {"a mirror out of reach",
       error(NetError(NetErrorKind::cannotConnectToHost, "Could not connect (curl)")), mirror,
       "Could not reach the model hub at 127.0.0.1:8080. Check that this hub is running and "
       "answering, then try again. If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that "
       "address."},
      {"a mirror lost during the download",
       error(NetError(NetErrorKind::networkConnectionLost, "Connection reset")), mirror,
       "The connection to the model hub at 127.0.0.1:8080 was lost during the download. Check "
       "that this hub is running and answering, then try again; it continues where it stopped. "
       "If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that address."},
      {"a redirect down to plain http",
       error(NetError(NetErrorKind::insecureRedirect, "Refusing the redirect")), publicHub,
       "Hugging Face redirected the download from https to plain http, which Sayl does not "
       "follow: the model's files and their checksums would cross the network unprotected. If a "
       "proxy or mirror answers for the hub, make it use https."},
      {"no such host", error(NetError(NetErrorKind::cannotFindHost, "raw")), publicHub,
       "Could not reach Hugging Face. Check that this computer is connected to the internet and "
       "try again."},
      {"a stall", error(DownloadError::stalled("model.onnx", 120)), publicHub,
       "The download from Hugging Face stalled: no data arrived for a while. Check the internet "
       "connection, then try again; it continues where it stopped."},
      // The attempts' watchdog gave up on a mirror that sent nothing.
      {"a stall the watchdog ended",
       error(ModelManagerError::downloadStalled("the model hub at 127.0.0.1:8080", 45)), mirror,
       "The download from the model hub at 127.0.0.1:8080 stalled: no data arrived for a while. "
       "Check that this hub is running and answering, then try again; it continues where it "
       "stopped. If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that address."},
      {"an error page", error(DownloadError::invalidArtifact("model.onnx", "HTML")), publicHub,
       "Hugging Face sent something other than the file model.onnx. Try again later; if it keeps "
       "happening, a proxy or captive portal may be answering instead of the hub."},
      {"rate limited", error(DownloadError::rateLimited(429, "x")), publicHub,
       "Hugging Face is limiting downloads right now. Wait a few minutes and try again."},
      // Not the disk's fault: another download of the same file runs.
      {"another program's download",
       error(DownloadError::partialFileInUse("a.bin", "/m/parakeet/a.bin.partial.lock", false)),
       publicHub,
       "Another program is downloading this model into /m/parakeet. Wait until it has finished, "
       "then try again."},
      {"another user's lock",
       error(DownloadError::partialFileInUse("a.bin", "/m/parakeet/a.bin.partial.lock", true)),
       publicHub,
       "Another user's program is downloading this model into /m/parakeet, or left its lock "
       "/m/parakeet/a.bin.partial.lock there. Wait until it has finished; if none is running, "
       "remove that file and try again."},
      // Not the folder's fault either: something the user can remove stands in the lock's place.
      {"a named pipe at the lock's name",
       error(DownloadError::lockFileInTheWay("a.bin", "/m/parakeet/a.bin.partial.lock",
                                             "a named pipe")),
       publicHub,
       "The download of this model keeps its lock in the file /m/parakeet/a.bin.partial.lock, and "
       "a named pipe stands in its place. Remove it and try again."},
      {"a full disk",
       error(std::filesystem::filesystem_error(
           "write", "/m/a.bin", std::make_error_code(std::errc::no_space_on_device))),
       publicHub,
       "There is not enough free disk space for the model. Free up space and try again."},
      {"the manager's own words",
       error(ModelManagerError::downloadFailed(anotherDownloadRunningMessage)), publicHub,
       "Download failed: Another model is still downloading"},
      // What the hub wrote shows as one line of plain text, on the page and in the log.
      {"a hub's link with terminal commands",
       error(DownloadError::invalidResponse(
           0, "the next page cannot be followed: \x1b[2J\x1b]0;owned\x07")),
       publicHub,
       "The list of the model's files from Hugging Face cannot be used: the next page cannot be "
       "followed: \\x1b[2J\\x1b]0;owned\\x07."},
      {"a listed name with a C1 control",
       error(DownloadError::modelNotFound("a\xc2\x9b"
                                          "31m.bin\n[ERROR] forged")),
       publicHub,
       "Hugging Face does not have the file a\\u009b31m.bin\\n[ERROR] forged. Try again later; a "
       "mirror must hold every file of the model."},
      {"an engine's own error", error(std::runtime_error("unsafe path: a\r\nb")), publicHub,
       "unsafe path: a\\r\\nb"},
  };
  for (const auto& c : cases) {
    const std::string message = downloadFailureMessage(c.failure, c.hub);
    EXPECT_EQ(message, c.message) << c.name;
    // No vendor is named for a hub the user configured, and no transport's own text shows.
    if (c.hub == mirror) {
      EXPECT_EQ(message.find("Hugging Face"), std::string::npos) << c.name;
    }
    EXPECT_EQ(message.find("curl"), std::string::npos) << c.name;
    EXPECT_FALSE(platform::net::hasControlCharacters(downloadFailureDescription(c.failure)))
        << c.name;
  }
}

}  // namespace
}  // namespace sayl
