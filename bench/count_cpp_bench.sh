#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/count_cpp_bench.sh - counts, under valgrind's callgrind, what one operation of chosen
# cpp_bench rows costs each contestant: instructions, D1 and LL cache misses (a simulated cache:
# exact and the same on every run of the same binary, whatever else the machine does), the calls
# the trelm contestants make to their manager and allocator, the whole-tree rebuilds and the nodes
# they placed, and where the instructions go (the library, libc's allocator and copies, the program itself: for
# trelm.hpp the layer's inlined code and the benchmark's loop).
#
#   bench/count_cpp_bench.sh [--filter RE] [--max-n N] [--sizes "1000 10000"] [--jobs J]
#                            [--iterations "K1 K2"] [--ll SIZE,ASSOC,LINE] [--keep DIR]
#
#   --filter RE      rows to count, an extended regular expression over the benchmark names
#                    (workload/contestant/N; default: every row but the heap rows M_*)
#   --sizes "A B"    the sizes to count (default "1000 10000"; 100000 takes a few minutes more)
#   --max-n N        the largest size cpp_bench registers (default: the largest of --sizes)
#   --jobs J         valgrind runs at a time (default 2; the counts do not depend on it)
#   --iterations "K1 K2"  the two iteration counts of each row (default "1 3")
#   --ll S,A,L       the simulated last-level cache (default 1048576,16,64: this machine's L2 of
#                    1 MiB per core, the level a 10^4-value structure no longer fits in once its
#                    first level is full; 33554432,16,64 simulates the shared 32 MiB L3 instead).
#                    D1 is this machine's, 49152,12,64.
#   --keep DIR       keep every callgrind output there (callgrind_annotate --inclusive=yes on
#                    the K2 file shows where the instructions go, function by function)
#
# How the set-up is left out. Each row runs twice in a process of its own, with cpp_bench's
# --trelm_iterations=K1 and K2 (exact iteration counts): the process start, the data sets and a
# starting state built once before the timed loop are in both runs and cancel in the difference.
# A starting state built afresh every iteration (W1, W3, W7, T3 insert, modify and erase) is
# built in cpp_bench's Untimed(), which has callgrind write out what it counted so far before
# the set-up and drop what it counted during it (the simulated caches go on through it, as the
# real ones do): the set-up is in no file, and the files of a run are summed. Every figure is
# (count at K2 - count at K1) / ((K2 - K1) * ops), ops being the row's operations per iteration
# (its ops counter). What stays in: the timed loop and Google Benchmark's work per iteration (a
# few hundred instructions, under one per operation at 10^3). The cache figures are of the
# steady state: the first iteration's cold misses cancel too.
#
# Columns (per operation):
#   Ir        instructions
#   D1        D1 misses (reads and writes)
#   LL        LL misses (instruction fetches, reads and writes)
#   mgr       calls of the contestant's manager by the library (trelm.hpp's generated manager,
#             or the C entries' hand-written C_Manager): every one went through the library's
#             variadic executor and reads its arguments from a va_list
#   cmp       of those, the comparisons that reached user code (trelm.hpp's key comparison)
#   alloc     malloc calls (operator new included: it calls malloc)
#   free      free calls
#   rebuild   whole-tree rebuilds (the library's TR_Tree_Equalize, whether its own limit or the
#             layer's TR_Index_Reorg_I asked for it) per 1000 operations, and
#   rnodes    the nodes those rebuilds placed, per operation: both from cpp_bench's census
#             (--trelm_census: every descriptor's rebuild counter Nb_Equ read after every
#             operation, each rebuild counted with its index's Node_Number), in a third run of
#             the row at K2 iterations outside valgrind, for the trelm contestants (cpp,
#             cpp_unique, c) of the rows that change a structure; "-" elsewhere. They are not
#             counted from the calls of the library's median build: the compiler clones it by
#             depth and inlines its leaves and its first levels, so its calls callgrind sees are
#             a third of the 2n + 1 its source makes for n nodes.
#   lib%      share of Ir in libtrelm, libc% in libc (malloc, free, memcpy), own% in the program
#             itself (for trelm.hpp: the layer, all of it inlined there, and the loop)
# A figure near zero may print as -0.00: the simulated caches of the two runs differ by a few
# lines.
#
# The binary is $CPP_BENCH or build/release/bench/cpp_bench (a release build: cpp_bench needs
# Google Benchmark). perf's counters are not available on this machine's virtual CPUs, hence
# callgrind. Needs bash, awk and valgrind.
set -euo pipefail

# Sums the callgrind outputs of one run (--compress-strings=no --compress-pos=no) into one line
# of name=value pairs: the totals of the events, the calls of each function of interest, the self
# instructions of each object of interest.
summarise() {
  awk '
    function base(name) { sub(/\x27[0-9]+$/, "", name); sub(/ \[clone [^]]*\]$/, "", name)
                          sub(/\.(constprop|isra|part|cold)\.[0-9]+$/, "", name); return name }
    function kind(name) {
      if (name ~ /::manager\(TR_Root\*/ || name ~ /C_Manager\(TR_Root\*/) return "mgr"
      if (name ~ /^trelm::detail::key_impl<.*::answer\(/) return "cmp"
      if (name == "malloc") return "alloc"
      if (name == "free") return "free"
      return ""
    }
    /^events:/ { for (i = 2; i <= NF; i++) ev[i - 1] = $i; nev = NF - 1; next }
    /^totals:/ { for (i = 2; i <= NF; i++) tot[ev[i - 1]] += $i; next }
    /^ob=/ { ob = substr($0, 4); next }
    /^fn=/ { fn = base(substr($0, 4)); call = 0; next }
    /^cfn=/ { cfn = base(substr($0, 5)); next }
    /^calls=/ { split(substr($0, 7), c, " "); k = kind(cfn); if (k != "") n[k] += c[1]
                call = 1; next }
    /^[0-9+-]/ {
      if (call) { call = 0; next } # the inclusive cost of the call just named
      o = ob ~ /libtrelm/ ? "lib" : ob ~ /libc\.so/ ? "libc" : ob ~ /cpp_bench$/ ? "own" : "other"
      self[o] += $2
      next
    }
    END {
      printf "Ir=%s D1=%s LL=%s", tot["Ir"] + 0, tot["D1mr"] + tot["D1mw"],
             tot["ILmr"] + tot["DLmr"] + tot["DLmw"]
      split("mgr cmp alloc free", ks, " ")
      for (i = 1; i <= 4; i++) printf " %s=%s", ks[i], n[ks[i]] + 0
      split("lib libc own other", os, " ")
      for (i = 1; i <= 4; i++) printf " self_%s=%s", os[i], self[os[i]] + 0
      print ""
    }' "$@"
}

# The census run of benchmark $1 at $2 iterations (no valgrind): writes "rebuilds=<per op>
# nodes=<per op>" to its .census file, or nothing when the row has no census.
census_one() {
  local name="$1" k="$2" file
  file="$work/${1//\//_}.census"
  "$bin" --benchmark_filter="^$name/" --trelm_max_n="$max_n" --trelm_iterations="$k" \
    --trelm_census --benchmark_format=json > "$file.json" 2> "$file.log" ||
    { echo "$0: the census of $name failed (see $file.log)" >&2; return 1; }
  awk '/"rebuilds_per_op": / { v = $2; sub(/,$/, "", v); r = v + 0; have = 1 }
       /"nodes_rebuilt_per_op": / { v = $2; sub(/,$/, "", v); n = v + 0 }
       END { if (have) printf "rebuilds=%.6g nodes=%.6g\n", r, n }' "$file.json" > "$file"
}

# One valgrind run of benchmark $1 at $2 iterations; prints "ops=<ops> <summary>".
count_one() {
  local name="$1" k="$2" file
  file="$work/${1//\//_}.$2"
  rm -f "$file.out"*
  valgrind --tool=callgrind --cache-sim=yes --I1=32768,8,64 --D1=49152,12,64 --LL="$ll" \
    --compress-strings=no --compress-pos=no --callgrind-out-file="$file.out" \
    "$bin" --benchmark_filter="^$name/" --trelm_max_n="$max_n" --trelm_iterations="$k" \
    --benchmark_format=json > "$file.json" 2> "$file.log" ||
    { echo "$0: $name at $k iterations failed (see $file.log)" >&2; return 1; }
  local ops
  ops="$(awk '/"ops": / { v = $2; sub(/,$/, "", v); print v + 0; exit }' "$file.json")"
  [ -n "$ops" ] || { echo "$0: $name gave no ops counter" >&2; return 1; }
  echo "ops=$ops $(summarise "$file.out"*)" > "$file.sum"
}

main() {
  src="$(cd "$(dirname "$0")/.." && pwd)"
  filter=""; sizes="1000 10000"; max_n=""; jobs=2; iterations="1 3"; ll="1048576,16,64"; keep=""
  usage="usage: $0 [--filter RE] [--sizes \"A B\"] [--max-n N] [--jobs J] [--iterations \"K1 K2\"]"
  usage+=" [--ll SIZE,ASSOC,LINE] [--keep DIR]"
  while [ $# -gt 0 ]; do
    case "$1" in
      --filter) filter="$2"; shift ;;
      --sizes) sizes="$2"; shift ;;
      --max-n) max_n="$2"; shift ;;
      --jobs) jobs="$2"; shift ;;
      --iterations) iterations="$2"; shift ;;
      --ll) ll="$2"; shift ;;
      --keep) keep="$2"; shift ;;
      *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
  done
  read -r k1 k2 <<< "$iterations"
  [ "${k2:-0}" -gt "${k1:-0}" ] || { echo "$0: --iterations needs K1 < K2" >&2; exit 2; }
  if [ -z "$max_n" ]; then
    max_n=0
    for n in $sizes; do [ "$n" -gt "$max_n" ] && max_n="$n"; done
  fi
  bin="${CPP_BENCH:-$src/build/release/bench/cpp_bench}"
  [ -x "$bin" ] || { echo "$0: no benchmark binary at $bin" >&2; exit 1; }
  command -v valgrind > /dev/null || { echo "$0: needs valgrind" >&2; exit 1; }
  if [ -n "$keep" ]; then
    mkdir -p "$keep"; work="$(cd "$keep" && pwd)"
  else
    work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
  fi

  # The rows: cpp_bench's names without Google Benchmark's suffixes, in its order.
  local size_re
  size_re="$(tr ' ' '|' <<< "$sizes")"
  mapfile -t names < <("$bin" --benchmark_list_tests --trelm_max_n="$max_n" 2> /dev/null |
    sed 's#/\(iterations\|repeats\|real_time\).*##' | awk '!seen[$0]++' |
    grep -E "/($size_re)\$" | grep -Ev '^M_' | { if [ -n "$filter" ]; then grep -E "$filter"; else cat; fi } || true)
  [ ${#names[@]} -gt 0 ] || { echo "$0: no row matches" >&2; exit 1; }
  echo "== $bin: ${#names[@]} rows at $k1 and $k2 iterations, $jobs at a time" >&2

  local failed=0 running=0
  for name in "${names[@]}"; do
    for k in "$k1" "$k2" census; do
      if [ "$k" = census ]; then
        [[ "$name" =~ /(cpp|cpp_unique|c)/ ]] || continue
        census_one "$name" "$k2" &
      else
        count_one "$name" "$k" &
      fi
      running=$((running + 1))
      if [ "$running" -ge "$jobs" ]; then wait -n || failed=1; running=$((running - 1)); fi
    done
  done
  while [ "$running" -gt 0 ]; do wait -n || failed=1; running=$((running - 1)); done
  echo "== counted in ${SECONDS} s" >&2

  echo "Per operation, (count at $k2 iterations - count at $k1) / ops; LL $ll:"
  echo ""
  echo "| row | N | contestant | Ir | D1 | LL | mgr | cmp | alloc | free | rebuild/1000 | rnodes | lib% | libc% | own% |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
  for name in "${names[@]}"; do
    local base="$work/${name//\//_}"
    if [ ! -r "$base.$k1.sum" ] || [ ! -r "$base.$k2.sum" ]; then continue; fi
    local census="$base.census"
    [ -r "$census" ] || census=/dev/null
    awk -v name="$name" -v dk=$((k2 - k1)) '
      function read(line, into,   f, i, kv) { split(line, f, " ")
        for (i in f) { split(f[i], kv, "="); into[kv[1]] = kv[2] } }
      FNR == 1 && FILENAME ~ /census$/ { read($0, c); have_census = 1; next }
      NR == 1 { read($0, a) } NR == 2 { read($0, b) }
      END {
        split(name, p, "/"); ops = b["ops"] * dk
        for (k in b) d[k] = b[k] - a[k]
        all = d["self_lib"] + d["self_libc"] + d["self_own"] + d["self_other"]
        printf "| %s | %s | %s | %.0f | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f",
               p[1], p[3], p[2], d["Ir"] / ops, d["D1"] / ops, d["LL"] / ops, d["mgr"] / ops,
               d["cmp"] / ops, d["alloc"] / ops, d["free"] / ops
        if (have_census) printf " | %.2f | %.2f", 1000 * c["rebuilds"], c["nodes"]
        else printf " | - | -"
        for (i = 1; i <= 3; i++) {
          o = i == 1 ? "self_lib" : i == 2 ? "self_libc" : "self_own"
          printf " | %.0f", (all > 0 ? 100 * d[o] / all : 0)
        }
        print " |"
      }' "$base.$k1.sum" "$base.$k2.sum" "$census"
  done
  [ "$failed" = 0 ] || { echo "$0: some runs failed (their rows are left out)" >&2; exit 1; }
}

main "$@"
exit
