// Nanoseconds per enumeration hash and per new version-7 id.
#include <cstdint>
#include <cstdio>
#include <string>

#include "helpers/hash/siphash.hpp"
#include "helpers/id/uuid7.hpp"
#include "ns_per_call.hpp"

int main() {
  constexpr int kCalls = 2'000'000;
  // Each timed body adds a piece of its result to this sum, which is printed at the end, so the
  // compiler cannot drop the calls being measured.
  std::uint64_t sink = 0;

  const double hash_ns = ns_per_call(kCalls, [&](int i) { sink += static_cast<std::uint64_t>(zarn::enum_hash(i)); });
  const double string_ns = ns_per_call(kCalls, [&](int) { sink += static_cast<unsigned char>(zarn::new_uuid7()[31]); });
  char buffer[32];
  const double buffer_ns = ns_per_call(kCalls, [&](int) {
    zarn::write_uuid7(buffer);
    // The same buffer is overwritten by every call, and index 31 is its last element.
    sink += static_cast<unsigned char>(buffer[31]);
  });

  std::printf("enum_hash     %7.1f ns\n", hash_ns);
  std::printf("new_uuid7     %7.1f ns\n", string_ns);
  std::printf("write_uuid7   %7.1f ns\n", buffer_ns);
  std::printf("(checksum %llu)\n", static_cast<unsigned long long>(sink));
}
