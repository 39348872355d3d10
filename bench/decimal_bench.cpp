// Nanoseconds per Decimal operation on account-sized figures, and what rounding costs: rounded adds and multiplies
// (results needing more than 28 places or 96 bits) as a multiple of the exact add 100000.00 + 0.12345678 and the
// exact multiply 1234.5678 * 0.0005.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <string_view>

#include "helpers/decimal/decimal.hpp"

namespace {

using zarn::Decimal;

// A copy of `value` that the compiler cannot see through, read from memory that was written long before.
template <class T>
T fresh(const T& value) {
  const T* source = &value;
  asm volatile("" : "+r"(source));
  return *source;
}

// Makes the compiler keep the computation of `value`.
template <class T>
void consume(const T& value) {
  asm volatile("" : : "m"(value) : "memory");
}

Decimal number(std::string_view text) { return *Decimal::parse(text); }

constexpr int kRounds = 20;

// Nanoseconds per call of `body` over one round of calls.
template <class Body>
double time_round(Body& body, int iterations = 100'000) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) body(i);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / iterations;
}

// The best of several rounds, so that a busy machine (or a processor still raising its clock) disturbs the figure
// less.
template <class Body>
void measure(const char* name, Body body) {
  double best = time_round(body);
  for (int round = 1; round < kRounds; ++round) best = std::min(best, time_round(body));
  std::printf("%-58s %7.1f ns\n", name, best);
}

template <class Operation>
void measure_binary(const char* name, std::string_view a_text, std::string_view b_text, Operation operation) {
  const Decimal a = number(a_text), b = number(b_text);
  measure(name, [&](int) { consume(operation(fresh(a), fresh(b))); });
}

struct Operands {
  std::string_view a, b;
};

// A rounded result against an exact one of the same operation, in alternating rounds so that a change in the
// machine's speed affects both alike.
template <class Operation>
void measure_rounding(const char* name, Operation operation, Operands exact, Operands rounded) {
  const Decimal exact_a = number(exact.a), exact_b = number(exact.b);
  const Decimal rounded_a = number(rounded.a), rounded_b = number(rounded.b);
  auto exact_body = [&](int) { consume(operation(fresh(exact_a), fresh(exact_b))); };
  auto rounded_body = [&](int) { consume(operation(fresh(rounded_a), fresh(rounded_b))); };
  // Many short rounds: each figure is the best, so both need the same chances of a quiet moment.
  constexpr int kShortRounds = 200, kShortIterations = 10'000;
  double best_exact = time_round(exact_body, kShortIterations);
  double best_rounded = time_round(rounded_body, kShortIterations);
  for (int round = 1; round < kShortRounds; ++round) {
    best_exact = std::min(best_exact, time_round(exact_body, kShortIterations));
    best_rounded = std::min(best_rounded, time_round(rounded_body, kShortIterations));
  }
  std::printf("%-58s %7.1f ns %6.2fx exact\n", name, best_rounded, best_rounded / best_exact);
}

}  // namespace

int main() {
  measure_binary("add 100000.00 + 0.12345678", "100000.00", "0.12345678", zarn::add);
  measure_binary("sub 100000.00 - 0.12345678", "100000.00", "0.12345678", zarn::sub);
  measure_binary("mul 1234.5678 * 0.0005", "1234.5678", "0.0005", zarn::mul);
  measure_binary("mul 0.3333333333333333333333333333 * 2 (wide, exact)", "0.3333333333333333333333333333", "2",
                 zarn::mul);
  measure_binary("div 43567.8 / 5", "43567.8", "5", zarn::div);
  measure_binary("div 1 / 3 (28 digits)", "1", "3", zarn::div);

  // A quotient's 28 places against figures that already use most of the 96 bits: 1 to 28 digits go.
  constexpr Operands kExactAdd{"100000.00", "0.12345678"}, kExactMul{"1234.5678", "0.0005"};
  constexpr std::string_view kThird = "0.3333333333333333333333333333", kSeventh = "0.1428571428571428571428571429";
  measure_rounding("add 1.2345678901234567890123456789 + 7 (1 digit)", zarn::add, kExactAdd,
                   {"1.2345678901234567890123456789", "7"});
  measure_rounding("add 100000.00 + 1/3 (5 digits)", zarn::add, kExactAdd, {"100000.00", kThird});
  measure_rounding("mul 6223.9714285714285714285714286 * 0.12345678 (7 digits)", zarn::mul, kExactMul,
                   {"6223.9714285714285714285714286", "0.12345678"});
  measure_rounding("mul 1/3 * 1/7 (28 digits)", zarn::mul, kExactMul, {kThird, kSeventh});

  measure_binary("compare 43567.8 < 43567.80001", "43567.8", "43567.80001",
                 [](Decimal a, Decimal b) { return a < b; });

  const Decimal balance = number("-100000.12345678");
  measure("write -100000.12345678", [&](int) {
    char text[Decimal::kTextCapacity];
    consume(fresh(balance).write(text));
    consume(text);
  });

  measure("parse \"43567.8\"", [](int) {
    static constexpr std::string_view kText = "43567.8";
    consume(Decimal::parse(fresh(kText)));
  });

  // Candle opening prices across the range that markets quote.
  static constexpr std::array<double, 8> kPrices = {0.00000812, 0.0123,  0.5342,   4350.529,
                                                    43567.8,    97123.4, 1234567.8, 9999999.99};
  measure("from_double (prices 1e-8 .. 1e7)", [](int i) {
    consume(Decimal::from_double(fresh(kPrices[static_cast<unsigned>(i) % kPrices.size()])));
  });
  return 0;
}
