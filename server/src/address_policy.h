#pragma once
#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace veskora::server {

// True when a fetch may connect to this address: not loopback, private,
// link-local, unique-local, shared (CGNAT), multicast, reserved,
// documentation, metadata, nor an IPv6 form that embeds such an IPv4
// address (mapped, compatible, NAT64, 6to4, Teredo).
bool public_address(const sockaddr* addr);
bool is_loopback(const sockaddr* addr);
std::uint16_t port_of(const sockaddr* addr);
std::string address_text(const sockaddr* addr);

}  // namespace veskora::server
