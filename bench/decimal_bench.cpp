// Nanoseconds per Decimal operation on account-sized figures, and what rounding costs: each rounded add or multiply
// (a result needing more than 28 places or 96 bits) against an exact one of the same kind.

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
double measure(const char* name, Body body) {
  constexpr int kRounds = 20;
  constexpr int kIterations = 100'000;
  double best = 0;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) body(i);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    const double per_operation = elapsed.count() / kIterations;
    if (round == 0 || per_operation < best) best = per_operation;
  }
  std::printf("%-50s %7.1f ns\n", name, best);
  return best;
}

template <class Operation>
double measure_binary(const char* name, std::string_view a_text, std::string_view b_text, Operation operation) {
  const Decimal a = number(a_text), b = number(b_text);
  return measure(name, [&](int) { consume(operation(fresh(a), fresh(b))); });
}

void print_ratio(const char* name, double rounded, double exact) {
  std::printf("%-50s %7.2fx\n", name, rounded / exact);
}

}  // namespace

int main() {
  const double exact_add = measure_binary("add 100000.00 + 0.12345678", "100000.00", "0.12345678", zarn::add);
  measure_binary("sub 100000.00 - 0.12345678", "100000.00", "0.12345678", zarn::sub);
  const double exact_mul = measure_binary("mul 1234.5678 * 0.0005", "1234.5678", "0.0005", zarn::mul);
  measure_binary("div 43567.8 / 5", "43567.8", "5", zarn::div);
  measure_binary("div 1 / 3 (28 digits)", "1", "3", zarn::div);

  // A quotient's 28 places against figures that already use most of the 96 bits: 1 to 28 digits go.
  constexpr std::string_view kThird = "0.3333333333333333333333333333", kSeventh = "0.1428571428571428571428571429";
  const double add_one_digit =
      measure_binary("add 1.2345678901234567890123456789 + 7 (1 digit)", "1.2345678901234567890123456789", "7",
                     zarn::add);
  const double add_digits = measure_binary("add 100000.00 + 1/3 (5 digits)", "100000.00", kThird, zarn::add);
  const double mul_digits = measure_binary("mul 6223.9714285714285714285714286 * 0.12345678 (7 digits)",
                                           "6223.9714285714285714285714286", "0.12345678", zarn::mul);
  const double mul_many_digits = measure_binary("mul 1/3 * 1/7 (28 digits)", kThird, kSeventh, zarn::mul);
  print_ratio("rounded / exact add, 1 digit", add_one_digit, exact_add);
  print_ratio("rounded / exact add, 5 digits", add_digits, exact_add);
  print_ratio("rounded / exact mul, 7 digits", mul_digits, exact_mul);
  print_ratio("rounded / exact mul, 28 digits", mul_many_digits, exact_mul);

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
