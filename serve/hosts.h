// Which Host headers the service answers. Through DNS rebinding a page on
// another site can reach a service bound to loopback under that site's own
// name, and read its answers as its own: a name the service was not told
// it is reached by is refused. An IP literal cannot be rebound, and the
// loopback names always mean this machine, so those are always answered.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace serve {

// host is the Host header's value (with or without its port; empty when
// the request had none, as HTTP/1.0 allows). allowed holds the names given
// with --allow-host, compared without regard to case.
bool HostAllowed(std::string_view host, const std::vector<std::string>& allowed);

}  // namespace serve
