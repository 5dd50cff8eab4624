#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/net/http_request.h"
#include "platform/net/http_response.h"
#include "platform/net/http_session.h"

namespace corvane {

namespace DownloadUtils {

// The process-wide offline switch, false at start; read afresh at every decision.
bool offlineMode();
void setOfflineMode(bool on);

// The hub token: HF_TOKEN, else HUGGING_FACE_HUB_TOKEN, else HUGGINGFACEHUB_API_TOKEN; the
// first variable that is set wins, even when empty. Read afresh at every call.
std::optional<std::string> accessToken();

// Whether a request to `url` through the shared session may carry the hub token: the URL has
// the configured hub's scheme, host and port (ModelRegistry::baseURL), and the scheme is https,
// or http straight to a loopback host (HubEndpoint::mayReceiveToken).
bool mayReceiveToken(std::string_view url);

// A GET of `url` for the shared session with the given timeout and, when a token is found and
// the request may carry it, "Authorization: Bearer <token>".
platform::net::HttpRequest authorizedRequest(const std::string& url, double timeout);

// The one session of the process, made on first use with ModelRegistry::proxyDictionary().
const platform::net::HttpSession& sharedSession();

// True when the first 512 bytes, trimmed and lower-cased, begin with "<!doctype html",
// "<html" or "<head".
bool looksLikeHTML(std::span<const std::byte> body);
bool looksLikeHTML(std::string_view body);

}  // namespace DownloadUtils

// Some engines reach the offline switch under this name.
namespace ModelHub {
using DownloadUtils::offlineMode;
using DownloadUtils::setOfflineMode;
}  // namespace ModelHub

namespace HFTreeLister {

// The target of the "Link" header's entry whose rel lists "next", resolved against `pageURL`,
// the address the page was asked at, as a relative reference is (RFC 3986); nothing when no
// entry's rel lists "next". A target that cannot be resolved comes back as it stands, so that
// the listing refuses it rather than take the page for the last.
std::optional<std::string> nextPageURL(const platform::net::HttpResponse& response,
                                       std::string_view pageURL);

// Throws DownloadError htmlErrorResponse when the body's text starts with "<" (after white
// space), with the first 100 characters as the snippet.
void rejectHTMLResponse(std::string_view body, const std::string& path);

}  // namespace HFTreeLister

}  // namespace corvane
