// Times a reference and ours in interleaved pairs (the order swaps each
// round) and prints the median and range of both times and of the per-pair
// ratios: the same report as bench/common/paired.sh, for in-process work.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline void print_pairs(const char *label, std::vector<double> ref, std::vector<double> ours) {
  std::vector<double> ratio;
  for (std::size_t i = 0; i < ref.size(); ++i) ratio.push_back(ours[i] / ref[i]);
  const auto stats = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return std::vector<double>{median, v.front(), v.back()};
  };
  const auto r = stats(ref), o = stats(ours), q = stats(ratio);
  std::printf("%s: reference median %.4fs (%.4f-%.4f), ours median %.4fs (%.4f-%.4f), "
              "ratio median %.3f (range %.3f-%.3f), %zu pairs\n",
              label, r[0], r[1], r[2], o[0], o[1], o[2], q[0], q[1], q[2], ref.size());
}

// User plus system CPU seconds of this process and its waited-for children:
// less disturbed than wall time on a loaded machine.
inline double cpu_seconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage u{};
    ::getrusage(who, &u);
    total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }
  return total;
}

// Prints the wall-time line, then the same pairs in CPU time.
inline void paired(const char *label, int rounds, const std::function<void()> &ref,
                   const std::function<void()> &ours, const std::function<void()> &prepare = [] {}) {
  std::vector<double> ref_wall, our_wall, ref_cpu, our_cpu;
  const auto time = [&](const std::function<void()> &f, std::vector<double> &wall, std::vector<double> &cpu) {
    prepare();
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    f();
    wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    cpu.push_back(cpu_seconds() - cpu_start);
  };
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      time(ref, ref_wall, ref_cpu);
      time(ours, our_wall, our_cpu);
    } else {
      time(ours, our_wall, our_cpu);
      time(ref, ref_wall, ref_cpu);
    }
  }
  print_pairs(label, ref_wall, our_wall);
  print_pairs("  same pairs in CPU time", ref_cpu, our_cpu);
}

}  // namespace bench
