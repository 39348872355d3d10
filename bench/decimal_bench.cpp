// Nanoseconds per Decimal operation on account-sized figures.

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

// The best of several rounds, so that a busy machine (or a processor still raising its clock) disturbs the figure
// less.
template <class Body>
void measure(const char* name, Body body) {
  constexpr int kRounds = 20;
  constexpr int kIterations = 500'000;
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) body(i);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double per_operation = elapsed.count() / kIterations;
    if (round == 0 || per_operation < best) best = per_operation;
  }
  std::printf("%-34s %7.1f ns\n", name, best);
}

template <class Operation>
void measure_binary(const char* name, std::string_view a_text, std::string_view b_text, Operation operation) {
  const Decimal a = number(a_text), b = number(b_text);
  measure(name, [&](int) { consume(operation(fresh(a), fresh(b))); });
}

}  // namespace

int main() {
  measure_binary("add 100000.00 + 0.12345678", "100000.00", "0.12345678", zarn::add);
  measure_binary("sub 100000.00 - 0.12345678", "100000.00", "0.12345678", zarn::sub);
  measure_binary("mul 1234.5678 * 0.0005", "1234.5678", "0.0005", zarn::mul);
  measure_binary("div 43567.8 / 5", "43567.8", "5", zarn::div);
  measure_binary("div 1 / 3 (28 digits)", "1", "3", zarn::div);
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
