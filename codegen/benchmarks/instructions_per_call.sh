#!/usr/bin/env bash
# Instructions per call of a benchmark's stage and of its floor, counted by callgrind.
# usage: instructions_per_call.sh BENCHMARK_PROGRAM FILTER
# e.g.   instructions_per_call.sh build/release/codegen/vorn_tile_lowering 'chain_length/1024$'
# Runs the selected benchmark once under callgrind and prints, for every function of the
# program whose name ends in `_once` (one call of a stage or of a floor, result destroyed),
# its inclusive instruction count divided by its number of calls, and the ratio of the stage
# to each of its floors (the functions named `store_..._once` or `copy_..._once`).
set -euo pipefail
program=$1
filter=$2
profile=$(mktemp)
trap 'rm -f "$profile"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$profile" "$program" \
  --benchmark_filter="$filter" --benchmark_min_time=0.01 >/dev/null 2>&1
# In the caller tree, each function line starting with `*` follows one line per caller that
# ends in `(Nx)`; the function line holds its inclusive count.
callgrind_annotate --inclusive=yes --tree=caller "$profile" 2>/dev/null | awk '
  / < / {
    if (match($0, /\([0-9]+x\)/)) calls += substr($0, RSTART + 1, RLENGTH - 3)
    next
  }
  /\*  / {
    if (match($0, /[A-Za-z_:]*_once\(/) && calls > 0) {
      name = substr($0, RSTART, RLENGTH - 1)
      sub(/^:+/, "", name)
      count = $1
      gsub(",", "", count)
      printf "%-24s %14.0f instructions per call (%d calls)\n", name, count / calls, calls
      if (name ~ /^(store|copy)_/) {
        floor_cost[++floors] = count / calls
        floor_name[floors] = name
      } else {
        stage_cost = count / calls
        stage_name = name
      }
    }
    calls = 0
    next
  }
  { calls = 0 }
  END {
    for (i = 1; i <= floors; ++i) {
      printf "ratio of %s to %s: %.3f\n", stage_name, floor_name[i], stage_cost / floor_cost[i]
    }
  }'
