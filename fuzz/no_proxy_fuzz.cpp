// The no_proxy variable, which a user writes and the downloads read to decide whether a request
// goes by the proxy.
//
// Input: the variable's value on the first line, then hosts to ask about, one a line, each
// followed by a space and a port.
#include <charconv>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/net/no_proxy_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> lines =
      sayl::fuzz::split(sayl::fuzz::textOf(data, size), "\n");
  const platform::net::NoProxyList list = platform::net::NoProxyList::parse(lines.front());
  sayl::fuzz::require(list == platform::net::NoProxyList::parse(lines.front()),
                      "the same value reads the same");
  const platform::net::NoProxyList everything =
      platform::net::NoProxyList::parse(std::string(lines.front()) + ",*");
  for (std::size_t at = 1; at < lines.size(); ++at) {
    const std::string_view line = lines[at];
    const auto space = line.rfind(' ');
    int port = 0;
    if (space != std::string_view::npos) {
      std::from_chars(line.data() + space + 1, line.data() + line.size(), port);
    }
    const std::string_view host = line.substr(0, space);
    const bool matched = list.matches(host, port);
    sayl::fuzz::require(matched == list.matches(host, port), "an answer does not change");
    sayl::fuzz::require(everything.matches(host, port), "\"*\" covers every host");
    // A plain name written in the list covers itself.
    if (!host.empty() && host.find_first_of(",:/[]. \t\r\n\v\f*") == std::string_view::npos) {
      const auto named =
          platform::net::NoProxyList::parse(std::string(lines.front()) + "," + std::string(host));
      sayl::fuzz::require(named.matches(host, port), "a listed name is covered");
    }
  }
  return 0;
}
