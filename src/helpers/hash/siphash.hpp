#pragma once

#include <cstdint>
#include <span>

namespace zarn {

// A 128-bit SipHash key as two 64-bit halves: k0 holds key bytes 0..7 and k1 bytes 8..15, each little-endian.
struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

// SipHash-c-d: 64-bit keyed hash of `message` with c compression rounds per 8-byte block and d finalisation rounds.
// Instantiated for SipHash-1-3 (CPython's string hash) and SipHash-2-4 (the original parameters).
template <int CompressionRounds, int FinalisationRounds>
std::uint64_t siphash(SipKey key, std::span<const std::uint8_t> message);

extern template std::uint64_t siphash<1, 3>(SipKey, std::span<const std::uint8_t>);
extern template std::uint64_t siphash<2, 4>(SipKey, std::span<const std::uint8_t>);

// A digest as a Python hash: the same 64 bits read as signed, except that -1, which CPython reserves to signal an
// error from a hash function, becomes -2.
constexpr std::int64_t as_python_hash(std::uint64_t digest) {
  const auto hash = static_cast<std::int64_t>(digest);
  return hash == -1 ? -2 : hash;
}

// The Python hash of an enumeration member with integer value `value`: SipHash-1-3 under the all-zero key over
// the value's 8 little-endian two's-complement bytes. Independent of the host's byte order.
std::int64_t enum_hash(std::int64_t value);

}  // namespace zarn
