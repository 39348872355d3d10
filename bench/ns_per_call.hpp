#pragma once

#include <chrono>

// Average wall-clock nanoseconds of `body(i)` over `calls` calls, i counting from 0.
template <class Body>
double ns_per_call(int calls, Body&& body) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) body(i);
  const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
  return elapsed.count() / calls;
}
