#!/bin/sh
# Runs the transaction benchmark RUNS times (default 15) and prints, for TCP
# and TLS, the median rate of the library and of the raw loop and the median
# of the per-run ratios. Each run measures both back to back, so the ratio
# holds on a machine whose load changes between runs.
#   bench/client/ratio.sh build-bench/out/bench_client_transactions [RUNS]
bin=${1:?path to bench_client_transactions}
runs=${2:-15}
i=0
while [ "$i" -lt "$runs" ]; do
  "$bin" --benchmark_format=csv 2>/dev/null | grep '^"BM_'
  i=$((i + 1))
done | awk -F, '
  {
    name = $1; gsub(/"|\/.*/, "", name);
    r = $NF + 0;  # the tx_per_s counter
    n[name]++; v[name, n[name]] = r;
    if (name == "BM_LibraryTcp") tcp[++nt] = r / last["BM_RawTcp"];
    if (name == "BM_LibraryTls") tls[++nl] = r / last["BM_RawTls"];
    last[name] = r;
  }
  function median(a, k,   i, j, t) {
    for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2;
  }
  END {
    split("BM_RawTcp BM_LibraryTcp BM_RawTls BM_LibraryTls", names, " ");
    for (x = 1; x <= 4; x++) {
      nm = names[x]; delete a;
      for (i = 1; i <= n[nm]; i++) a[i] = v[nm, i];
      printf "%-15s median %8.0f tx/s\n", nm, median(a, n[nm]);
    }
    printf "TCP library/raw median ratio %.2f (%d runs)\n", median(tcp, nt), nt;
    printf "TLS library/raw median ratio %.2f (%d runs)\n", median(tls, nl), nl;
  }'
