#include "helpers/id/uuid7.hpp"

#include <pthread.h>

#include <array>
#include <chrono>
#include <cstring>
#include <mutex>

#include "helpers/id/random_pool.hpp"

namespace zarn {
namespace {

struct Generator {
  Generator();

  std::mutex mutex;
  Uuid7Sequence sequence;
  RandomPool pool;
};

Generator& generator() {
  static Generator instance;
  return instance;
}

// Across fork the mutex is held, so that the child gets it in a consistent state, and the child drops its copy of
// the pool, which would otherwise make it repeat the parent's random bits.
Generator::Generator() {
  ::pthread_atfork([] { generator().mutex.lock(); }, [] { generator().mutex.unlock(); },
                   [] {
                     generator().pool.discard();
                     generator().mutex.unlock();
                   });
}

std::uint64_t unix_now_ms() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void write_hex(std::uint64_t word, std::span<char, 16> out) {
  constexpr char kDigits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = kDigits[(word >> (60 - 4 * i)) & 0xf];
}

}  // namespace

void format_uuid7(Uuid7Stamp stamp, std::uint64_t random, std::span<char, 32> out) {
  const std::uint64_t high = (stamp.unix_ms & 0xffff'ffff'ffff) << 16 | 0x7000 | (stamp.counter & 0xfff);
  const std::uint64_t low = 0x8000'0000'0000'0000 | (random & 0x3fff'ffff'ffff'ffff);
  write_hex(high, out.first<16>());
  write_hex(low, out.last<16>());
}

void write_uuid7(std::span<char, 32> out) {
  Generator& state = generator();
  const std::uint64_t now_ms = unix_now_ms();
  // Eight bytes for rand_b and two for the counter's start in case this id begins a millisecond.
  std::array<std::uint8_t, 10> drawn;
  Uuid7Stamp stamp;
  {
    std::lock_guard lock(state.mutex);
    state.pool.take(drawn);
    std::uint16_t seed;
    std::memcpy(&seed, drawn.data() + 8, sizeof seed);
    stamp = state.sequence.next(now_ms, seed);
  }
  std::uint64_t random;
  std::memcpy(&random, drawn.data(), sizeof random);
  format_uuid7(stamp, random, out);
}

std::string new_uuid7() {
  std::string id(32, '\0');
  write_uuid7(std::span<char, 32>(id.data(), 32));
  return id;
}

}  // namespace zarn
