#include "helpers/hash/siphash.hpp"

#include <array>
#include <bit>
#include <cstddef>

namespace zarn {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void rounds(int count) {
    for (int i = 0; i < count; ++i) round();
  }

  void compress(std::uint64_t block, int count) {
    v3 ^= block;
    rounds(count);
    v0 ^= block;
  }
};

// Assembles up to eight bytes as a little-endian word; byte arithmetic keeps the result independent of the host's
// byte order and of the alignment of `bytes`.
std::uint64_t load_le(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

template <int CompressionRounds, int FinalisationRounds>
std::uint64_t siphash(SipKey key, std::span<const std::uint8_t> message) {
  SipState state{key.k0 ^ 0x736f6d6570736575, key.k1 ^ 0x646f72616e646f6d, key.k0 ^ 0x6c7967656e657261,
                 key.k1 ^ 0x7465646279746573};
  const std::size_t whole = message.size() & ~std::size_t{7};
  for (std::size_t offset = 0; offset < whole; offset += 8) {
    state.compress(load_le(message.data() + offset, 8), CompressionRounds);
  }
  // The last block carries the remaining 0..7 bytes and, in its top byte, the message length modulo 256.
  const std::uint64_t last = load_le(message.data() + whole, message.size() - whole) |
                             (static_cast<std::uint64_t>(message.size()) << 56);
  state.compress(last, CompressionRounds);
  state.v2 ^= 0xff;
  state.rounds(FinalisationRounds);
  return state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
}

template std::uint64_t siphash<1, 3>(SipKey, std::span<const std::uint8_t>);
template std::uint64_t siphash<2, 4>(SipKey, std::span<const std::uint8_t>);

std::int64_t enum_hash(std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  std::array<std::uint8_t, 8> bytes;
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return as_python_hash(siphash<1, 3>(SipKey{0, 0}, bytes));
}

}  // namespace zarn
