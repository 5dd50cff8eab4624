#include "platform/net/testing/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <string_view>

namespace platform::net::testing {
namespace {

std::string reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

bool sendAll(int socket, std::string_view data) {
  while (!data.empty()) {
    const ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Reads the request head; nothing when the client leaves or the server stops first.
std::optional<TestHttpRequest> readRequest(int socket, int wakeFd) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{socket, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (::poll(fds, 2, 1000) < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (fds[1].revents != 0) return std::nullopt;
    if (fds[0].revents == 0) continue;
    const ssize_t got = ::recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    head.append(buffer, static_cast<std::size_t>(got));
    if (head.size() > 1 << 20) return std::nullopt;
  }
  TestHttpRequest request;
  std::string_view rest(head.data(), head.find("\r\n\r\n"));
  const auto lineEnd = rest.find("\r\n");
  const std::string_view requestLine = rest.substr(0, lineEnd);
  const auto firstSpace = requestLine.find(' ');
  const auto secondSpace = requestLine.find(' ', firstSpace + 1);
  if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos) {
    return std::nullopt;
  }
  request.method = std::string(requestLine.substr(0, firstSpace));
  request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
  rest = lineEnd == std::string_view::npos ? std::string_view() : rest.substr(lineEnd + 2);
  while (!rest.empty()) {
    const auto end = rest.find("\r\n");
    const std::string_view line = rest.substr(0, end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      request.headers.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return request;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
  if (::pipe(wakePipe_) != 0) throw std::runtime_error("pipe failed");
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  const int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 128) != 0) {
    throw std::runtime_error("bind or listen failed");
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  released_.notify_all();
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(wakePipe_[1], &byte, 1);
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection.join();
  ::close(listener_);
  ::close(wakePipe_[0]);
  ::close(wakePipe_[1]);
}

std::string LoopbackHttpServer::baseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpServer::releaseStalls() {
  {
    std::lock_guard lock(mutex_);
    ++stallGeneration_;
  }
  released_.notify_all();
}

std::size_t LoopbackHttpServer::bytesSent() const {
  std::lock_guard lock(mutex_);
  return bytesSent_;
}

void LoopbackHttpServer::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (socket < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(socket);
      return;
    }
    connections_.emplace_back([this, socket] {
      serve(socket);
      ::close(socket);
    });
  }
}

bool LoopbackHttpServer::waitWhileStalled(int socket, unsigned generation) {
  for (;;) {
    pollfd fd{socket, POLLIN | POLLRDHUP, 0};
    if (::poll(&fd, 1, 20) > 0) {
      char probe;
      if (::recv(socket, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
    }
    std::unique_lock lock(mutex_);
    if (stopping_) return false;
    if (stallGeneration_ != generation) return true;
    released_.wait_for(lock, std::chrono::milliseconds(20));
    if (stopping_) return false;
    if (stallGeneration_ != generation) return true;
  }
}

void LoopbackHttpServer::serve(int socket) {
  const auto request = readRequest(socket, wakePipe_[0]);
  if (!request) return;
  const TestHttpResponse response = handler_(*request);
  // A release that comes while this response is under way must reach it, even before it
  // reaches its stall point.
  unsigned generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = stallGeneration_;
  }

  std::string head =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
  for (const auto& [name, value] : response.headers.fields()) {
    head += name + ": " + value + "\r\n";
  }
  if (response.sendContentLength && !response.endless &&
      !response.headers.contains("Content-Length")) {
    head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  if (!sendAll(socket, head)) return;

  std::string_view body = response.body;
  if (request->method == "HEAD") body = {};
  if (response.endless && !body.empty()) {
    // The body repeated to a sizeable piece, so the stream runs at the speed of the loopback.
    std::string piece;
    while (piece.size() < 64 * 1024) piece += body;
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      if (!sendAll(socket, piece)) return;
      std::lock_guard lock(mutex_);
      bytesSent_ += piece.size();
    }
  }
  std::size_t sent = 0;
  const std::size_t chunk = response.chunkBytes == 0 ? body.size() : response.chunkBytes;
  while (sent < body.size()) {
    if (sent >= response.stallAfterBytes) {
      if (response.closeAtStall || !waitWhileStalled(socket, generation)) return;
    }
    std::size_t piece = std::min(chunk, body.size() - sent);
    if (sent < response.stallAfterBytes) piece = std::min(piece, response.stallAfterBytes - sent);
    if (!sendAll(socket, body.substr(sent, piece))) return;
    sent += piece;
    {
      std::unique_lock lock(mutex_);
      bytesSent_ += piece;
      if (response.chunkDelay.count() > 0 && sent < body.size()) {
        released_.wait_for(lock, response.chunkDelay, [this] { return stopping_; });
        if (stopping_) return;
      }
    }
  }
  ::shutdown(socket, SHUT_WR);
}

}  // namespace platform::net::testing
