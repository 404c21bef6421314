/*
 * Decides whether an outbound fetch may connect to a socket address, and reads loopback state,
 * port and text from one. IPv4 addresses are brought to host order and tested against a list of
 * blocked ranges. IPv6 addresses are judged by prefix, and forms that embed an IPv4 address go
 * back through the IPv4 rule. The functions keep no state between calls.
 */
#include "address_policy.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace veskora::server {
namespace {

bool in4(std::uint32_t a, std::uint32_t net, int bits) {
  std::uint32_t mask = bits == 0 ? 0 : 0xFFFFFFFFu << (32 - bits);
  return (a & mask) == (net & mask);
}

// Host order, to match what ntohl returns: ip(10, 0, 0, 0) is 0x0A000000.
constexpr std::uint32_t ip(int a, int b, int c, int d) {
  return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

bool public_v4(std::uint32_t a) {
  static const struct {
    std::uint32_t net;
    int bits;
  } blocked[] = {
      {ip(0, 0, 0, 0), 8},      {ip(10, 0, 0, 0), 8},     {ip(100, 64, 0, 0), 10}, {ip(127, 0, 0, 0), 8},
      {ip(169, 254, 0, 0), 16}, {ip(172, 16, 0, 0), 12},  {ip(192, 0, 0, 0), 24},  {ip(192, 0, 2, 0), 24},
      {ip(192, 88, 99, 0), 24}, {ip(192, 168, 0, 0), 16}, {ip(198, 18, 0, 0), 15}, {ip(198, 51, 100, 0), 24},
      {ip(203, 0, 113, 0), 24}, {ip(224, 0, 0, 0), 4},    {ip(240, 0, 0, 0), 4},
  };
  for (const auto& b : blocked)
    if (in4(a, b.net, b.bits)) return false;
  return true;
}

// Reading byte by byte works at any alignment and on any host byte order.
std::uint32_t v4_at(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

bool public_v6(const unsigned char* b) {
  static const unsigned char zero[16] = {};
  // ::/96 (unspecified, loopback and the old IPv4-compatible form) and
  // ::ffff:0:0/96 (IPv4-mapped): judge the embedded IPv4 address, which is
  // where a dual-stack socket would really go.
  if (std::memcmp(b, zero, 12) == 0) return public_v4(v4_at(b + 12)) && v4_at(b + 12) != 0;
  if (std::memcmp(b, zero, 10) == 0 && b[10] == 0xff && b[11] == 0xff) return public_v4(v4_at(b + 12));
  // 64:ff9b::/96 NAT64 reaches the embedded IPv4 address too.
  static const unsigned char nat64[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  // This prefix lies outside 2000::/3, so without this line even a public IPv4 address behind
  // NAT64 would be refused.
  if (std::memcmp(b, nat64, 12) == 0) return public_v4(v4_at(b + 12));
  // 64:ff9b:1::/48 local-use NAT64.
  if (b[0] == 0 && b[1] == 0x64 && b[2] == 0xff && b[3] == 0x9b && b[4] == 0 && b[5] == 1) return false;
  // 2002::/16 6to4 carries an IPv4 address in bits 16..47.
  if (b[0] == 0x20 && b[1] == 0x02) return public_v4(v4_at(b + 2));
  // 2001::/32 Teredo obscures its IPv4 address; nothing legitimate needs it.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) return false;
  // 2001:db8::/32 documentation.
  if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0d && b[3] == 0xb8) return false;
  // 100::/64 discard.
  if (b[0] == 0x01 && b[1] == 0 && std::memcmp(b + 2, zero, 6) == 0) return false;
  if ((b[0] & 0xfe) == 0xfc) return false;                  // fc00::/7 unique local
  // The mask keeps the top two bits of the second byte, so fe80 to febf match.
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0x80) return false;  // fe80::/10 link local
  if (b[0] == 0xfe && (b[1] & 0xc0) == 0xc0) return false;  // fec0::/10 site local
  if (b[0] == 0xff) return false;                           // multicast
  // Only global unicast (2000::/3) is ever public.
  return (b[0] & 0xe0) == 0x20;
}

}  // namespace

// Null and families other than IPv4 and IPv6 are refused.
bool public_address(const sockaddr* addr) {
  if (!addr) return false;
  if (addr->sa_family == AF_INET) return public_v4(ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr));
  if (addr->sa_family == AF_INET6) return public_v6(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr.s6_addr);
  return false;
}

bool is_loopback(const sockaddr* addr) {
  if (!addr) return false;
  if (addr->sa_family == AF_INET)
    return in4(ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr), ip(127, 0, 0, 0), 8);
  if (addr->sa_family == AF_INET6) {
    const unsigned char* b = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr.s6_addr;
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    if (std::memcmp(b, one, 16) == 0) return true;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(b, mapped, 12) == 0 && b[12] == 127;
  }
  return false;
}

// addr must not be null here, unlike in the two checks above. The port comes back in host order, 0
// for other families.
std::uint16_t port_of(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(addr)->sin_port);
  if (addr->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(addr)->sin6_port);
  return 0;
}

std::string address_text(const sockaddr* addr) {
  // The "?" is what callers get for a family that is neither IPv4 nor IPv6.
  char buf[INET6_ADDRSTRLEN] = "?";
  if (addr->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, buf, sizeof buf);
  else if (addr->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, buf, sizeof buf);
  return buf;
}

}  // namespace veskora::server
