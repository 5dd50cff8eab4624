#include "app/transcription/download_failure_message.h"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/transcription/model_manager_error.h"
#include "engine/models/download_error.h"
#include "engine/models/model_registry.h"
#include "platform/error/error.h"
#include "platform/net/net_error.h"
#include "platform/net/network_text.h"
#include "platform/text/number_text.h"

namespace sayl {
namespace {

using corvane::DownloadError;
using corvane::DownloadErrorKind;
using platform::net::NetErrorKind;

constexpr const char* kHubAddressHint =
    " If you set REGISTRY_URL or MODEL_REGISTRY_URL, check that address.";

std::string capitalised(std::string text) {
  if (!text.empty() && text.front() >= 'a' && text.front() <= 'z') text.front() -= 'a' - 'A';
  return text;
}

bool isPublicHub(const std::string& hubBaseURL) {
  return hubBaseURL == corvane::ModelRegistry::kPublicHubURL;
}

std::string addressHint(const std::string& hubBaseURL) {
  return isPublicHub(hubBaseURL) ? std::string() : kHubAddressHint;
}

// What to look at when the hub does not answer: the user's own network for the public hub, the
// hub itself where REGISTRY_URL names another one, often a mirror on this computer or network.
std::string connectionCheck(const std::string& hubBaseURL) {
  return isPublicHub(hubBaseURL) ? "Check the internet connection"
                                 : "Check that this hub is running and answering";
}

std::string unreachable(const std::string& hub, const std::string& hubBaseURL) {
  if (isPublicHub(hubBaseURL)) {
    return "Could not reach " + hub +
           ". Check that this computer is connected to the internet and try again.";
  }
  return "Could not reach " + hub + ". " + connectionCheck(hubBaseURL) + ", then try again." +
         kHubAddressHint;
}

std::string stalled(const std::string& hub, const std::string& hubBaseURL) {
  return "The download from " + hub + " stalled: no data arrived for a while. " +
         connectionCheck(hubBaseURL) + ", then try again; it continues where it stopped." +
         addressHint(hubBaseURL);
}

std::string missingFile(const std::string& hub, const std::string& what,
                        const std::string& hubBaseURL) {
  return capitalised(hub) + " does not have " + what +
         ". Try again later; a mirror must hold every file of the model." + addressHint(hubBaseURL);
}

std::string wrongAnswer(const std::string& hub, const std::string& what,
                        const std::string& hubBaseURL) {
  return capitalised(hub) + " sent something other than " + what +
         ". Try again later; if it keeps happening, a proxy or captive portal may be answering "
         "instead of the hub." +
         addressHint(hubBaseURL);
}

std::optional<int> httpStatusOf(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const platform::net::HttpStatusError& status) {
    return status.code();
  } catch (...) {
    return std::nullopt;
  }
}

std::string fileName(const std::string& path) {
  return path.empty() ? std::string("the model's files") : "the file " + path;
}

// What a failed transfer was fetching: a file, or the list of a repository's files.
std::string subjectOf(const DownloadError& error) {
  return error.isListing() ? "the list of files of " + error.path() : fileName(error.path());
}

std::string messageFor(const DownloadError& error, const std::string& hub,
                       const std::string& hubBaseURL) {
  switch (error.kind()) {
    case DownloadErrorKind::rateLimited:
      return capitalised(hub) +
             " is limiting downloads right now. Wait a few minutes and try again.";
    case DownloadErrorKind::downloadFailed: {
      const auto status = httpStatusOf(error.underlying());
      if (status == 404) return missingFile(hub, subjectOf(error), hubBaseURL);
      if (status == 401 || status == 403) {
        return capitalised(hub) + " refused access to " + subjectOf(error) +
               ". Check the access token in HF_TOKEN, or that the model is public.";
      }
      if (status && *status >= 500) {
        return capitalised(hub) + " had a server error (HTTP " +
               platform::text::integerText(*status) + "). Try again later.";
      }
      return "The download of " + subjectOf(error) + " from " + hub + " failed. Try again later.";
    }
    case DownloadErrorKind::modelNotFound:
      return missingFile(hub, fileName(error.path()), hubBaseURL);
    case DownloadErrorKind::invalidResponse:
      if (error.statusCode() == 404) return missingFile(hub, "this model", hubBaseURL);
      if (!error.reason().empty()) {
        return "The list of the model's files from " + hub + " cannot be used: " + error.reason() +
               "." + addressHint(hubBaseURL);
      }
      return wrongAnswer(hub, "the list of the model's files", hubBaseURL);
    case DownloadErrorKind::htmlErrorResponse:
      return wrongAnswer(hub, "the list of the model's files", hubBaseURL);
    case DownloadErrorKind::invalidArtifact:
      return wrongAnswer(hub, fileName(error.path()), hubBaseURL);
    case DownloadErrorKind::stalled:
      return stalled(hub, hubBaseURL);
    case DownloadErrorKind::partialFileInUse: {
      const std::string folder = std::filesystem::path(error.lockFile()).parent_path().string();
      if (error.heldByAnotherUser()) {
        return "Another user's program is downloading this model into " + folder +
               ", or left its lock " + error.lockFile() +
               " there. Wait until it has finished; if none is running, remove that file and try "
               "again.";
      }
      return "Another program is downloading this model into " + folder +
             ". Wait until it has finished, then try again.";
    }
    case DownloadErrorKind::lockFileInTheWay:
      return "The download of this model keeps its lock in the file " + error.lockFile() +
             ", and " + error.inTheWay() + " stands in its place. Remove it and try again.";
    case DownloadErrorKind::networkDisabled:
    case DownloadErrorKind::modelMissing:
      return "Downloads are switched off (offline mode), and the model's files are not on this "
             "computer.";
  }
  return error.what();
}

std::string messageFor(NetErrorKind kind, const std::string& hub, const std::string& hubBaseURL) {
  switch (kind) {
    case NetErrorKind::cannotFindHost:
    case NetErrorKind::dnsLookupFailed:
    case NetErrorKind::cannotConnectToHost:
    case NetErrorKind::notConnectedToInternet:
    case NetErrorKind::resourceUnavailable:
      return unreachable(hub, hubBaseURL);
    case NetErrorKind::timedOut:
    case NetErrorKind::networkConnectionLost:
      return "The connection to " + hub + " was lost during the download. " +
             connectionCheck(hubBaseURL) + ", then try again; it continues where it stopped." +
             addressHint(hubBaseURL);
    case NetErrorKind::secureConnectionFailed:
    case NetErrorKind::serverCertificateUntrusted:
      return "Could not open a secure connection to " + hub +
             ". Check the computer's date and time and any proxy in https_proxy, then try again.";
    case NetErrorKind::cancelled:
      return "The download made no progress for a while and was stopped. Check the internet "
             "connection and try again.";
    case NetErrorKind::insecureRedirect:
      return capitalised(hub) +
             " redirected the download from https to plain http, which Sayl does not follow: "
             "the model's files and their checksums would cross the network unprotected. If a "
             "proxy or mirror answers for the hub, make it use https." +
             addressHint(hubBaseURL);
    default:
      return "The connection to " + hub + " failed. Try again later." + addressHint(hubBaseURL);
  }
}

}  // namespace

std::string modelHubName(const std::string& hubBaseURL) {
  return corvane::ModelRegistry::hubName(hubBaseURL, "Hugging Face");
}

namespace {

std::string unescapedMessage(const std::exception_ptr& error, const std::string& hubBaseURL) {
  const std::string hub = modelHubName(hubBaseURL);
  try {
    std::rethrow_exception(error);
  } catch (const ModelManagerError& failure) {
    if (failure.kind() == ModelManagerErrorKind::downloadStalled) return stalled(hub, hubBaseURL);
    return failure.what();  // already the user's words
  } catch (const DownloadError& failure) {
    return messageFor(failure, hub, hubBaseURL);
  } catch (const platform::net::NetError& failure) {
    return messageFor(failure.kind(), hub, hubBaseURL);
  } catch (const platform::CancellationError&) {
    return messageFor(NetErrorKind::cancelled, hub, hubBaseURL);
  } catch (const std::filesystem::filesystem_error& failure) {
    if (failure.code() == std::errc::no_space_on_device) {
      return "There is not enough free disk space for the model. Free up space and try again.";
    }
    const std::filesystem::path folder = failure.path1().parent_path();
    return "The model's files could not be saved" +
           (folder.empty() ? std::string() : " in " + folder.string()) +
           ". Check that the folder is writable and the disk is not full.";
  } catch (const std::exception& failure) {
    return failure.what();  // the engines' own errors say what failed
  } catch (...) {
    return "The download failed for an unknown reason. Try again.";
  }
}

}  // namespace

std::string downloadFailureMessage(const std::exception_ptr& error, const std::string& hubBaseURL) {
  return platform::net::withControlsEscaped(unescapedMessage(error, hubBaseURL));
}

std::string downloadFailureDescription(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& exception) {
    return platform::net::withControlsEscaped(exception.what());
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace sayl
