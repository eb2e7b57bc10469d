/*
 * Decides whether a request's Host value may be answered. A bracketed IPv6 literal, an IPv4
 * literal, "localhost" and any name ending in ".localhost" always pass, while any other name must
 * equal an allowed entry, ignoring case. A missing Host passes, and a port and one trailing dot
 * are dropped first.
 */
#include "serve/hosts.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <cctype>

namespace serve {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool IsAddress(std::string_view text) {
  boost::system::error_code ec;
  boost::asio::ip::make_address(std::string(text), ec);
  return !ec;
}

}  // namespace

bool HostAllowed(std::string_view host, const std::vector<std::string>& allowed) {
  if (host.empty()) return true;
  if (host.front() == '[') {
    const std::size_t end = host.find(']');
    if (end == std::string_view::npos) return false;
    const std::string_view rest = host.substr(end + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    return IsAddress(host.substr(1, end - 1));
  }
  // Cut at the last colon: "example.com:8080" gives "example.com", and a value without a colon
  // stays whole.
  std::string_view name = host.substr(0, host.rfind(':'));
  // A fully qualified name may end in a dot.
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty()) return false;
  // An unbracketed IPv6 value such as "::1" is already cut to ":" by the step above, so only IPv4
  // literals pass here.
  if (IsAddress(name) && name.find(':') == std::string_view::npos) return true;
  constexpr std::string_view kLoopback = "localhost";
  if (SameName(name, kLoopback)) return true;
  // The subdomain case: "a.localhost" passes, since a dot sits just before the last nine
  // characters.
  if (name.size() > kLoopback.size() + 1 && name[name.size() - kLoopback.size() - 1] == '.' &&
      SameName(name.substr(name.size() - kLoopback.size()), kLoopback)) {
    return true;
  }
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& a) { return SameName(name, a); });
}

}  // namespace serve
