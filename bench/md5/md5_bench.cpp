// MD5 throughput over 256 MiB in memory: our digest against OpenSSL's EVP MD5
// on the same data in the same run.
#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "encodings.h"

namespace {

constexpr size_t kSize = size_t{256} << 20;

const std::vector<uint8_t> &data() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> v(kSize);
    std::mt19937_64 gen(42);
    for (size_t i = 0; i < v.size(); i += 8) {
      const uint64_t r = gen();
      std::memcpy(&v[i], &r, 8);
    }
    return v;
  }();
  return bytes;
}

// The append count is 32-bit signed, so the data goes in 64 MiB pieces.
constexpr size_t kPiece = size_t{64} << 20;

void BM_zuvuv_md5(benchmark::State &state) {
  const auto &d = data();
  for (auto _ : state) {
    zuvuv_md5_state st;
    zuvuv_md5_init(&st);
    for (size_t off = 0; off < d.size(); off += kPiece)
      zuvuv_md5_append(&st, d.data() + off, static_cast<int32_t>(kPiece));
    uint8_t digest[16];
    zuvuv_md5_finish(&st, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

void BM_openssl_evp_md5(benchmark::State &state) {
  const auto &d = data();
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
    for (size_t off = 0; off < d.size(); off += kPiece) EVP_DigestUpdate(ctx.get(), d.data() + off, kPiece);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &n);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * d.size()));
}

// Run with --benchmark_repetitions=7 and compare the medians.
BENCHMARK(BM_zuvuv_md5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_openssl_evp_md5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
