// Reproducible pseudo-random test data.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<unsigned char> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::vector<unsigned char> v(n);
  // Keeps the low byte of each output; mt19937's sequence is fixed by its seed on every platform.
  for (auto &b : v) b = static_cast<unsigned char>(gen());
  return v;
}
