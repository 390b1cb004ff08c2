# Sourced by the comparison scripts: times a reference command and ours in
# interleaved pairs (the order swaps each round, so neither always runs on a
# warm or cold machine) and prints the median and range of both times and of
# the per-pair ratios.
#   paired LABEL RUNS REF_FUNCTION OUR_FUNCTION [PREPARE_FUNCTION]
# PREPARE_FUNCTION runs untimed before every single run (fresh folders).

_paired_secs() {
  local s e
  s=$(date +%s.%N)
  "$@" >/dev/null
  e=$(date +%s.%N)
  echo "$e - $s" | bc -l
}

_paired_stats() {  # prints "median min max" of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
    printf "%.3f %.3f %.3f\n", m, v[1], v[NR] }'
}

paired() {
  local label=$1 runs=$2 ref=$3 ours=$4 prep=${5:-true}
  local i tr to refs="" oursl="" ratios=""
  for ((i = 0; i < runs; i++)); do
    if ((i % 2 == 0)); then
      "$prep"; tr=$(_paired_secs "$ref")
      "$prep"; to=$(_paired_secs "$ours")
    else
      "$prep"; to=$(_paired_secs "$ours")
      "$prep"; tr=$(_paired_secs "$ref")
    fi
    refs+="$tr"$'\n'; oursl+="$to"$'\n'
    ratios+="$(echo "$to / $tr" | bc -l)"$'\n'
  done
  local r o q
  read -r r rmin rmax < <(printf '%s' "$refs" | _paired_stats)
  read -r o omin omax < <(printf '%s' "$oursl" | _paired_stats)
  read -r q qmin qmax < <(printf '%s' "$ratios" | _paired_stats)
  printf '%s: reference median %ss (%s-%s), ours median %ss (%s-%s), ratio median %s (range %s-%s), %d pairs\n' \
    "$label" "$r" "$rmin" "$rmax" "$o" "$omin" "$omax" "$q" "$qmin" "$qmax" "$runs"
}
