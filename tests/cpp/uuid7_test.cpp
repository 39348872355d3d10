/*
 * Checks the making of version 7 UUIDs as 32 hex digits, from the bit layout up to the ids that
 * new_uuid7 returns. A Uuid7Sequence turns clock readings into ever-increasing pairs of timestamp
 * and counter, random bits fill the rest, and format_uuid7 joins the two. The sequence and the
 * layout are tested with fixed inputs, whereas ids from new_uuid7 are tested for order, uniqueness
 * and behaviour across threads and fork. The last tests cover the random sources and the pool that
 * buffers their bytes.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "helpers/id/os_random.hpp"
#include "helpers/id/random_pool.hpp"
#include "helpers/id/uuid7.hpp"
#include "helpers/id/uuid7_sequence.hpp"

namespace zarn {
namespace {

// Milliseconds since the Unix epoch, the unit of the first 12 hex digits of an id.
std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// The buffers tested start out zeroed, so a tail that was never written stays zero. Random bytes
// could be zero too, but for 64 of them at once the chance is 2^-512.
bool any_nonzero(std::span<const std::uint8_t> bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

// The digits are 12 for the timestamp, a fixed 7, 3 for the counter and 16 for the random word,
// whose top two bits are replaced by binary 10. All ones therefore start with b, all zeros with 8,
// and 0x0123... becomes 8123..., leaving 62 random bits.
TEST(Uuid7Format, LaysOutTimestampVersionCounterVariantAndRandomBits) {
  struct Case {
    Uuid7Stamp stamp;
    std::uint64_t random;
    const char* text;
  };
  const Case kCases[] = {
      {{0x0123456789ab, 0xcde}, 0xffffffffffffffff, "0123456789ab7cdebfffffffffffffff"},
      {{0x0123456789ab, 0x000}, 0x0000000000000000, "0123456789ab70008000000000000000"},
      {{0x000000000001, 0xfff}, 0x0123456789abcdef, "0000000000017fff8123456789abcdef"},
  };
  for (const Case& c : kCases) {
    // Exactly 32 characters with no terminating null, hence the explicit length when the string is
    // built.
    char text[32];
    format_uuid7(c.stamp, c.random, text);
    EXPECT_EQ(std::string(text, 32), c.text);
  }
}

TEST(Uuid7Format, NewIdIsLowerHexWithVersionAndVariant) {
  const std::string id = new_uuid7();
  ASSERT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_EQ(id[12], '7') << id;
  // The two variant bits are fixed as 10 and the next two are random, which leaves only 8, 9, a or
  // b for this digit.
  EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos) << id;
}

TEST(Uuid7Format, TimestampIsTheCurrentTime) {
  const std::uint64_t before = now_ms();
  const std::string id = new_uuid7();
  const std::uint64_t after = now_ms();
  const std::uint64_t stamp = std::stoull(id.substr(0, 12), nullptr, 16);
  // Bursts of more than 2048 ids in a millisecond (other tests here) can carry the stamp a little ahead.
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, after + 1000);
}

// Cuts off the timestamp, version and counter, which would make the ids differ anyway, and
// compares only the last 16 digits.
TEST(Uuid7Format, RandomBitsDifferBetweenIds) {
  std::set<std::string> tails;
  for (int i = 0; i < 1000; ++i) tails.insert(new_uuid7().substr(16));
  EXPECT_EQ(tails.size(), 1000u);
}

// The ids are fixed-width lower-case hex with the timestamp and counter in front, so comparing
// strings gives the same order as comparing the numbers.
TEST(Uuid7Order, IdsInARowStrictlyIncrease) {
  std::vector<std::string> ids(100'000);
  for (std::string& id : ids) id = new_uuid7();
  // Strictly increasing also means no id repeats.
  for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << "at " << i;
}

TEST(Uuid7Order, IdsFromSeveralThreadsAreUniqueAndIncreasePerThread) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 25'000;
  // Sized before any thread starts, so each thread writes only to its own vector and no element
  // moves while the threads run.
  std::vector<std::vector<std::string>> made(kThreads, std::vector<std::string>(kPerThread));
  std::vector<std::thread> threads;
  for (auto& ids : made) {
    threads.emplace_back([&ids] {
      for (std::string& id : ids) id = new_uuid7();
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::vector<std::string> all;
  for (const auto& ids : made) {
    for (std::size_t i = 1; i < ids.size(); ++i) ASSERT_LT(ids[i - 1], ids[i]) << "at " << i;
    all.insert(all.end(), ids.begin(), ids.end());
  }
  // Order is promised per thread, not between threads, so the merged list is sorted first; any
  // repeated id then ends up next to its twin.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(Uuid7Order, ForkedChildDoesNotRepeatParentRandomBits) {
  const std::string before_fork = new_uuid7();  // leaves unused bytes in the pool for the child to inherit
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through the pipe and leaves by _exit, so it neither returns into the test
  // runner nor runs the exit handlers it inherited from the parent.
  if (child == 0) {
    const std::string id = new_uuid7();
    const bool written = ::write(pipe_fds[1], id.data(), id.size()) == static_cast<ssize_t>(id.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  const std::string parent_id = new_uuid7();
  char child_id[32];
  // The parent has already closed its own write end, so a child that dies without writing makes
  // this read return 0 instead of blocking forever. The 32 bytes fit in one atomic pipe write and
  // arrive together.
  const ssize_t got = ::read(pipe_fds[0], child_id, sizeof child_id);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_EQ(got, 32);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Only the random part is compared. The timestamps could differ by themselves and hide that both
  // processes drew the same bytes from the pool copied by fork.
  EXPECT_NE(std::string(child_id, 32).substr(16), parent_id.substr(16));
}

// Feeds chosen clock readings and seeds, so the outcome does not depend on real time. Seed 0xffff
// becomes 0x7ff, which leaves at least 2048 further counts before the 12-bit counter runs out.
TEST(Uuid7Sequence, OrdersStampsWhateverTheClockDoes) {
  struct Step {
    std::uint64_t now_ms;
    std::uint16_t seed;
    Uuid7Stamp stamp;
  };
  const Step kSteps[] = {
      {1000, 0xffff, {1000, 0x7ff}},  // a new millisecond starts the counter with the top bit clear
      {1000, 0x0123, {1000, 0x800}},  // same millisecond: count on, seed unused
      {999, 0x0123, {1000, 0x801}},   // clock stepped back: keep the last timestamp
      {1001, 0x0123, {1001, 0x123}},  // next millisecond reseeds
      {1005, 0x0000, {1005, 0x000}},  // a jump forward reseeds too
  };
  Uuid7Sequence sequence;
  for (const Step& step : kSteps) {
    EXPECT_EQ(sequence.next(step.now_ms, step.seed), step.stamp) << "at clock " << step.now_ms;
  }
}

// Starts from the highest possible seed, so the counter runs out after the fewest steps. The next
// stamp borrows millisecond 51 although the clock still says 50, and takes a new seed: 0x0abc with
// its top counter bit cleared is 0x2bc.
TEST(Uuid7Sequence, CounterOverflowMovesToTheNextMillisecond) {
  Uuid7Sequence sequence;
  ASSERT_EQ(sequence.next(50, 0x7ff), (Uuid7Stamp{50, 0x7ff}));
  for (std::uint16_t counter = 0x800; counter <= 0xfff; ++counter) {
    ASSERT_EQ(sequence.next(50, 0), (Uuid7Stamp{50, counter}));
  }
  EXPECT_EQ(sequence.next(50, 0x0abc), (Uuid7Stamp{51, 0x2bc}));
  EXPECT_EQ(sequence.next(50, 0x0abc), (Uuid7Stamp{51, 0x2bd}));  // the clock is now behind; count on
  EXPECT_EQ(sequence.next(52, 0x0001), (Uuid7Stamp{52, 0x001}));  // until it passes the borrowed millisecond
}

TEST(Uuid7Random, SourcesFillTheWholeBuffer) {
  // getrandom returns at most 2^25 - 1 bytes per call, so this buffer needs a second call.
  std::vector<std::uint8_t> large((1u << 25) + 64);
  // Stopping after the first call would leave the end of the buffer zero, which is why the last 64
  // bytes are the ones examined.
  ASSERT_TRUE(read_getrandom(large).ok());
  EXPECT_TRUE(any_nonzero(std::span(large).last(64)));

  std::vector<std::uint8_t> device(4096);
  ASSERT_TRUE(read_device("/dev/urandom", device).ok());
  EXPECT_TRUE(any_nonzero(std::span(device).last(64)));

  std::vector<std::uint8_t> chosen(4096);
  fill_os_random(chosen);
  EXPECT_TRUE(any_nonzero(std::span(chosen).last(64)));
}

// 61 bytes are seven full words and five bytes over, so the fill must also handle a partial word
// without leaving it out or writing past the end.
TEST(Uuid7Random, ClockMixedFillsDifferEachCall) {
  std::vector<std::uint8_t> first(61), second(61);  // not a multiple of the 8-byte word
  fill_clock_mixed(first);
  fill_clock_mixed(second);
  EXPECT_TRUE(any_nonzero(std::span(first).last(8)));
  EXPECT_NE(first, second);
}

// Each row fails at a different stage: opening a missing file, reaching the end at once on
// /dev/null, and reading from a directory, which opens but cannot be read.
TEST(Uuid7Random, DeviceErrorsNameThePath) {
  struct Case {
    const char* path;
    const char* message;
  };
  const Case kCases[] = {
      {"/nonexistent/random", "cannot open /nonexistent/random: No such file or directory"},
      {"/dev/null", "/dev/null ended after 0 of 16 bytes"},
      {"/", "cannot read /: Is a directory"},
  };
  for (const Case& c : kCases) {
    std::vector<std::uint8_t> out(16);
    const Status status = read_device(c.path, out);
    ASSERT_FALSE(status.ok()) << c.path;
    EXPECT_EQ(status.error().message(), c.message);
  }
}

// Copying a pool also copies its unread bytes, just as fork does, so two copies would hand out
// equal randomness until one of them discards its share.
TEST(Uuid7Random, PoolRefillsAndForgetsOnDiscard) {
  RandomPool pool;
  std::vector<std::uint8_t> first(300), second(300);  // each draw crosses a block boundary
  pool.take(first);
  pool.take(second);
  EXPECT_NE(first, second);
  EXPECT_TRUE(any_nonzero(std::span(second).last(64)));

  // A copy hands out the same unused bytes; after discard it draws fresh ones instead.
  RandomPool copy = pool;
  RandomPool discarded = pool;
  discarded.discard();
  std::vector<std::uint8_t> original(16), copied(16), fresh(16);
  pool.take(original);
  copy.take(copied);
  discarded.take(fresh);
  EXPECT_EQ(original, copied);
  EXPECT_NE(original, fresh);
}

}  // namespace
}  // namespace zarn
