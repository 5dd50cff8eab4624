#include "platform/net/http_session.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/net/net_error.h"
#include "platform/net/network_text.h"
#include "platform/net/redirect.h"
#include "platform/net/url.h"

namespace platform::net {
namespace {

constexpr long kPollMilliseconds = 1000;

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

NetError errorFor(CURLcode code, const std::string& detail) {
  // libcurl's own account names hosts and answers that a server's redirect chose.
  const std::string text =
      withControlsEscaped(detail.empty() ? std::string(curl_easy_strerror(code)) : detail);
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return NetError(NetErrorKind::timedOut, "The request timed out. (" + text + ")");
    case CURLE_COULDNT_RESOLVE_HOST:
      return NetError(NetErrorKind::cannotFindHost,
                      "A server with the specified hostname could not be found. (" + text + ")");
    case CURLE_COULDNT_RESOLVE_PROXY:
      return NetError(NetErrorKind::dnsLookupFailed,
                      "The proxy's host name could not be resolved. (" + text + ")");
    case CURLE_COULDNT_CONNECT:
      return NetError(NetErrorKind::cannotConnectToHost,
                      "Could not connect to the server. (" + text + ")");
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return NetError(NetErrorKind::networkConnectionLost,
                      "The network connection was lost. (" + text + ")");
    case CURLE_SSL_CONNECT_ERROR:
      return NetError(NetErrorKind::secureConnectionFailed,
                      "A TLS error caused the secure connection to fail. (" + text + ")");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
      return NetError(NetErrorKind::serverCertificateUntrusted,
                      "The certificate for this server is invalid. (" + text + ")");
    case CURLE_URL_MALFORMAT:
      return NetError(NetErrorKind::badURL, "The URL is not valid. (" + text + ")");
    case CURLE_UNSUPPORTED_PROTOCOL:
      return NetError(NetErrorKind::unsupportedURL, "The URL is not supported. (" + text + ")");
    case CURLE_TOO_MANY_REDIRECTS:
      return NetError(NetErrorKind::tooManyRedirects, "Too many HTTP redirects. (" + text + ")");
    case CURLE_WEIRD_SERVER_REPLY:
      return NetError(NetErrorKind::badServerResponse,
                      "The server's reply could not be read. (" + text + ")");
    default:
      return NetError(NetErrorKind::unknown, "The request failed. (" + text + ")");
  }
}

NetError cancelledError() { return NetError(NetErrorKind::cancelled, "cancelled"); }

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The state of one hop (one request without redirects).
struct Hop {
  HttpStreamDelegate* delegate = nullptr;
  const std::atomic<bool>* cancelled = nullptr;
  std::string url;
  std::optional<HttpResponse> pending;   // headers being read
  std::optional<HttpResponse> response;  // the complete header block of the final answer
  bool redirect = false;
  bool abortedByUs = false;

  size_t onHeader(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      pending = HttpResponse{};
      pending->url = url;
      const auto space = line.find(' ');
      if (space != std::string_view::npos) {
        const auto digits = line.substr(space + 1, 3);
        std::from_chars(digits.data(), digits.data() + digits.size(), pending->statusCode);
      }
      return 1;
    }
    if (!pending) return 1;
    if (line.empty()) {
      if (pending->statusCode >= 200 || pending->statusCode == 0) {
        response = std::move(*pending);
        pending.reset();
        redirect = isRedirect(response->statusCode) && response->headers.contains("Location");
        if (!redirect &&
            delegate->didReceiveResponse(*response) == HttpStreamDelegate::Disposition::cancel) {
          abortedByUs = true;
          return 0;
        }
      } else {
        pending.reset();  // an interim 1xx answer
      }
      return 1;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return 1;
    auto value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    pending->headers.add(line.substr(0, colon), value);
    return 1;
  }

  size_t onData(const char* data, size_t size) {
    if (cancelled->load()) {
      abortedByUs = true;
      return 0;
    }
    if (redirect || !response) return size;
    if (!delegate->didReceiveData(
            std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size))) {
      abortedByUs = true;
      return 0;
    }
    return size;
  }
};

size_t headerCallback(char* buffer, size_t size, size_t count, void* user) {
  auto* hop = static_cast<Hop*>(user);
  return hop->onHeader(std::string_view(buffer, size * count)) == 0 ? 0 : size * count;
}

size_t writeCallback(char* buffer, size_t size, size_t count, void* user) {
  return static_cast<Hop*>(user)->onData(buffer, size * count);
}

class CurlTask final : public HttpTask {
 public:
  CurlTask(HttpSessionConfiguration configuration, HttpRequest request)
      : configuration_(std::move(configuration)), request_(std::move(request)) {}

  HttpResponse run(HttpStreamDelegate& delegate) override {
    // A user and password in a URL are never sent: libcurl would present them to whoever it
    // talks to, a proxy or the host of a redirect among them. A caller that means to sign in
    // says so with an "Authorization" header, which stays within its origin.
    std::string url = Url::withoutUserInfo(request_.url);
    HttpHeaders headers = request_.headers;
    for (int redirects = 0;; ++redirects) {
      const auto parsed = Url::parse(url);
      if (!parsed) {
        throw NetError(NetErrorKind::badURL, "The URL is not valid: " + withCredentialsHidden(url));
      }
      if (parsed->scheme() != "http" && parsed->scheme() != "https") {
        throw NetError(NetErrorKind::unsupportedURL,
                       "The URL is not supported: " + withCredentialsHidden(url));
      }
      Hop hop;
      hop.delegate = &delegate;
      hop.cancelled = &cancelled_;
      hop.url = url;
      perform(*parsed, url, headers, hop);
      if (!hop.redirect) return std::move(*hop.response);
      if (redirects >= configuration_.maxRedirects) {
        throw NetError(NetErrorKind::tooManyRedirects,
                       "Too many HTTP redirects: " + withCredentialsHidden(url));
      }
      url = redirectTarget(*parsed, *hop.response->headers.value("Location"), headers);
    }
  }

  void cancel() override {
    cancelled_.store(true);
    std::lock_guard lock(mutex_);
    if (multi_ != nullptr) curl_multi_wakeup(multi_);
  }

 private:
  void perform(const Url& parsed, const std::string& url, const HttpHeaders& headers, Hop& hop) {
    if (cancelled_.load()) throw cancelledError();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) throw NetError(NetErrorKind::unknown, "libcurl could not start");

    std::unique_ptr<curl_slist, SlistDeleter> headerList;
    for (const auto& [name, value] : headers.fields()) {
      const std::string line = value.empty() ? name + ";" : name + ": " + value;
      curl_slist* extended = curl_slist_append(headerList.get(), line.c_str());
      if (extended == nullptr) throw NetError(NetErrorKind::unknown, "out of memory");
      headerList.release();
      headerList.reset(extended);
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    const long timeout = std::max(1L, static_cast<long>(request_.timeoutSeconds + 0.5));
    // Each hop takes its own route: a redirect may lead to a host that is reached another way.
    const std::optional<ProxyEndpoint> proxy = configuration_.proxies.proxyFor(parsed);
    const std::string proxyText =
        proxy ? "http://" + proxy->host + ":" + std::to_string(proxy->port) : std::string();

    CURL* handle = easy.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Should a user name ever reach libcurl in a URL, it refuses the request rather than send it.
    curl_easy_setopt(handle, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // Only the route decided above; an empty text also keeps libcurl from reading the
    // environment's proxy and no-proxy variables itself.
    curl_easy_setopt(handle, CURLOPT_PROXY, proxyText.c_str());
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // The timeout bounds the time without progress, not the whole transfer.
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeout);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeout);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "corvane/1.0");
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, 256L * 1024L);

    curl_multi_add_handle(multi.get(), handle);
    {
      std::lock_guard lock(mutex_);
      multi_ = multi.get();
    }
    CURLcode result = CURLE_OK;
    for (;;) {
      int running = 0;
      const CURLMcode step = curl_multi_perform(multi.get(), &running);
      if (step != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      if (running == 0) {
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
          if (message->msg == CURLMSG_DONE) result = message->data.result;
        }
        break;
      }
      if (cancelled_.load()) {
        hop.abortedByUs = true;
        break;
      }
      curl_multi_poll(multi.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
    {
      std::lock_guard lock(mutex_);
      multi_ = nullptr;
    }
    curl_multi_remove_handle(multi.get(), handle);

    if (hop.abortedByUs || cancelled_.load()) throw cancelledError();
    if (result != CURLE_OK) throw errorFor(result, errorBuffer);
    if (!hop.response) {
      throw NetError(NetErrorKind::badServerResponse,
                     "No HTTP response from " + withCredentialsHidden(url));
    }
  }

  const HttpSessionConfiguration configuration_;
  const HttpRequest request_;
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  CURLM* multi_ = nullptr;
};

class CollectingDelegate final : public HttpStreamDelegate {
 public:
  Disposition didReceiveResponse(const HttpResponse&) override { return Disposition::proceed; }
  bool didReceiveData(std::span<const std::byte> chunk) override {
    body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  }
  std::string body;
};

}  // namespace

HttpSession::HttpSession(HttpSessionConfiguration configuration)
    : configuration_(std::move(configuration)) {
  initialiseCurlOnce();
}

std::unique_ptr<HttpTask> HttpSession::makeTask(const HttpRequest& request) const {
  return std::make_unique<CurlTask>(configuration_, request);
}

HttpResult HttpSession::data(const HttpRequest& request, std::stop_token stop) const {
  auto task = makeTask(request);
  std::stop_callback onStop(stop, [&task] { task->cancel(); });
  CollectingDelegate delegate;
  HttpResponse response = task->run(delegate);
  return HttpResult{std::move(response), std::move(delegate.body)};
}

}  // namespace platform::net
