/*
 * Compares the SipHash template, at 2-4 and 1-3 rounds, with fixed digests, then tests the two
 * steps built around it. One turns a digest into a Python-style signed hash, the other hashes a
 * 64-bit integer through its bytes. The algorithm reads eight bytes at a time and treats the
 * remainder separately, so the message lengths cover every remainder, with and without whole words
 * in front.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "helpers/hash/siphash.hpp"

namespace zarn {
namespace {

// The message 00 01 02 .. (length - 1).
std::vector<std::uint8_t> counting_bytes(std::size_t length) {
  std::vector<std::uint8_t> bytes(length);
  // The cast keeps the low eight bits, so the pattern would start again at 00 from the 257th byte;
  // the tests stay at 64 bytes or fewer.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// SipHash-2-4 reference outputs under the key 00 01 .. 0f; entry n is the digest of counting_bytes(n).
constexpr std::array<std::uint64_t, 64> kSiphash24CountingDigests = {
    0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d,
    0xcf2794e0277187b7, 0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137,
    0x93f5f5799a932462, 0x9e0082df0ba9e4b0, 0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7,
    0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee, 0xa129ca6149be45e5,
    0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
    0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8,
    0xb8ad50c6f649af94, 0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad,
    0xde4daaaca71dc9a5, 0xa6a2506687956571, 0xad87a3535c49ef28, 0x32d892fad841c342,
    0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238, 0x15e034d40fa197ae,
    0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
    0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95,
    0xf935451de4f21df2, 0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb,
    0xe612a3cb9ecba951, 0xc766e62cfcadaf96, 0xee64435a9752fe72, 0xa192d576b245165a,
    0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea, 0x245731c13ca42499,
    0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
    0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
};

TEST(Siphash24, MatchesReferenceVectorsForEveryTailLength) {
  // The key is held as two words read in little-endian order: bytes 00 to 07 become
  // 0x0706050403020100.
  const SipKey key{0x0706050403020100, 0x0f0e0d0c0b0a0908};
  for (std::size_t length = 0; length < kSiphash24CountingDigests.size(); ++length) {
    // The extra parentheses are needed because the macro would otherwise take the comma between
    // the template arguments as separating its own.
    EXPECT_EQ((siphash<2, 4>(key, counting_bytes(length))), kSiphash24CountingDigests[length]) << "length " << length;
  }
}

// The SipHash-1-3 digests below come from CPython 3.12 (hash algorithm siphash13) run with PYTHONHASHSEED=0, which
// makes its key all zeros: hash(b) for a non-empty bytes object b is the digest read as a signed 64-bit integer.
// Entry n is the digest of counting_bytes(n + 1).
constexpr std::array<std::uint64_t, 64> kSiphash13CountingDigests = {
    0x68a914128e01e473, 0x010bac45c41e3669, 0x4d4c9a4a8ef6e0ad, 0x7cc43f98813e4dbd,
    0x5abe2169dff36275, 0xe3c25f87624f1cdb, 0x2f098ab0c751325a, 0xead411e67ebe2eea,
    0x75927f9d95124362, 0xaf9f77a65ab51a1d, 0xfe64ce8b6617fcff, 0xa6baf4fb0f9fe1c2,
    0xa0cf3211850f8e0d, 0x7f86049379fbfe67, 0xf30eb725bb91c9ea, 0x8972188433a5c5b7,
    0x4883c49a2c009c1d, 0xadc2c0b63044067d, 0x091f4a3329f87d19, 0x639e355ae68c0100,
    0xb17bef2cb5213239, 0xf8aeb1066236ccfe, 0x37332b1389daa4ff, 0x31185a47af932f3a,
    0xebf352e82ae23e2f, 0xed36ff242fe478b2, 0x2454d97d299299df, 0x8cd57fe8130d0ac7,
    0xbe98eb2faf0a0e85, 0xd427c34ee09470c6, 0x169739443111d49b, 0x31ef8061c910629b,
    0x7fb71d24dfa4c9f6, 0x92771f49e836d389, 0x3c393cf6f0853bc3, 0xac77921fcc642bd3,
    0x422a9751192ff266, 0xc680ae8a8c584ddf, 0x6c76b6d34bb6d26b, 0x95bc321ab41d8206,
    0x908a3a97a6d37669, 0xfcaf3c64874dd0b4, 0xf689479b32b84a44, 0xd857641079efd1fd,
    0x8b581578722633f7, 0x83cb09d35ea7bcd4, 0x8485f7f5ae725a0d, 0xfe1f2445ba50237f,
    0x23cece041d7866b0, 0x416687480b336c09, 0xf15960da7e7f3892, 0xded6177b9826835a,
    0xf80dae51668be6be, 0x17ecc6ee6647df18, 0x5220d642b4a52110, 0xa4f0cf4ba4adc016,
    0xe5125bb26d1f2976, 0x851b0e75f580d256, 0x12605250a37e39ac, 0xd95a713568daebf1,
    0xcdcf4a42ec0dd605, 0xa5c708712b617164, 0x385d3e39e5f37359, 0x75e05fd5bbc870c6,
};

TEST(Siphash13, MatchesCPythonOnCountingMessages) {
  // Starts at 1 because CPython gives an empty bytes object the hash 0 without running the
  // algorithm, so there is no digest to compare with. The table index is therefore one less than
  // the length.
  for (std::size_t length = 1; length <= kSiphash13CountingDigests.size(); ++length) {
    EXPECT_EQ((siphash<1, 3>(SipKey{0, 0}, counting_bytes(length))), kSiphash13CountingDigests[length - 1])
        << "length " << length;
  }
}

// Bytes of 0x80 and 0xff have their top bit set, so widening them as signed values would spoil the
// word they are packed into. Lengths 7, 8, 9 and 15, 16, 17 lie on both sides of a word boundary.
// The two runs of zero bytes differ only in length and must still give different digests.
TEST(Siphash13, MatchesCPythonOnRepeatedBytes) {
  struct Case {
    std::uint8_t byte;
    std::size_t length;
    std::uint64_t digest;
  };
  // From CPython as above: hash(bytes([byte]) * length).
  constexpr Case kCases[] = {
      {0xff, 1, 0x30406ea523c53def},  {0xff, 7, 0xa3cf0c89008da505},  {0xff, 8, 0x2f205be2fec8e38d},
      {0xff, 9, 0xe271c8ef95f59694},  {0xff, 15, 0x562bd90f8eb2852f}, {0xff, 16, 0x35029a3b6274a39b},
      {0xff, 17, 0x8a3b21076fce3dc4}, {0xff, 64, 0xb48c6189ea9d952d}, {0x00, 8, 0xbd60acb658c79e45},
      {0x00, 24, 0xf9003207cf9e4d4c}, {0x80, 3, 0x7354767d02d035fc},  {0x80, 11, 0xe2c7c0134e577315},
      {0x5a, 33, 0xe86f02514ecb5469},
  };
  for (const Case& c : kCases) {
    // Parentheses choose the constructor that takes a count and a value; braces would ask for a
    // list of two elements.
    const std::vector<std::uint8_t> message(c.length, c.byte);
    // The byte is widened to int so that a failure prints its number and not a character.
    EXPECT_EQ((siphash<1, 3>(SipKey{0, 0}, message)), c.digest) << "byte " << int{c.byte} << " x " << c.length;
  }
}

// The integer is hashed as eight bytes, lowest first, in two's complement. This ties in with the
// repeated-byte table: the value 0 is eight zero bytes, whose digest 0xbd60acb658c79e45 read as
// signed is -4800647303603446203. Likewise -1 is eight bytes of 0xff, and its hash equals
// 0x2f205be2fec8e38d.
TEST(SiphashEnumHash, MatchesCPythonHashOfLittleEndianBytes) {
  struct Case {
    std::int64_t value;
    std::int64_t hash;
  };
  // From CPython as above: hash(value.to_bytes(8, "little", signed=True)).
  constexpr Case kCases[] = {
      {0, -4800647303603446203},   {1, 2206609067086327257},    {2, -6569889354672326634},
      {3, -176652938616201990},    {4, 6185506036438099345},    {5, -2652361773392756964},
      {7, 7364705619221056123},    {8, 2404222719611925354},    {13, 6039633234730737119},
      {16, 7000022209644146403},   {31, -498348761615727716},   {64, -8873560699192163422},
      {100, -287097316359754895},  {127, 658824046370133753},   {128, 3725673472712527969},
      {255, -167606900304467859},  {256, -3491852296873619466}, {300, 7200474585457206375},
      {393, -2744673413956482221}, {394, 4338497647520366709},  {-1, 3395815149532668813},
      {-2, -1644793458929724292},  {-394, 576159726318941430},  {INT64_MAX, -40762035346968633},
      {INT64_MIN, -1222684440983990138},
  };
  for (const Case& c : kCases) EXPECT_EQ(enum_hash(c.value), c.hash) << "value " << c.value;
}

// No enumeration value is known to hash to -1, so the reservation is checked on the digest-to-hash step itself.
TEST(SiphashPythonHash, ReadsDigestAsSignedAndReservesMinusOne) {
  struct Case {
    std::uint64_t digest;
    std::int64_t hash;
  };
  // All bits set reads as -1 and becomes -2, which the next digest gives already, so two digests
  // share one hash. The remaining rows keep their bits: 0x8000000000000000 is simply the lowest
  // signed value.
  constexpr Case kCases[] = {
      {0xffffffffffffffff, -2},       {0xfffffffffffffffe, -2}, {0, 0}, {1, 1},
      {0x7fffffffffffffff, INT64_MAX}, {0x8000000000000000, INT64_MIN},
  };
  for (const Case& c : kCases) EXPECT_EQ(as_python_hash(c.digest), c.hash) << std::hex << "digest " << c.digest;
}

}  // namespace
}  // namespace zarn
