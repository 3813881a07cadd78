#!/usr/bin/env bash
# Instructions per call of a benchmark's stage and of its floor, counted by callgrind.
# usage: instructions_per_call.sh BENCHMARK_PROGRAM FILTER
# e.g.   instructions_per_call.sh build/release/codegen/vorn_tile_lowering 'chain_length/1024$'
# Runs the selected benchmark once under callgrind and prints, for every function of the
# program whose name ends in `_once` (one call of a stage or of a floor, result destroyed),
# its inclusive instruction count divided by its number of calls, and the ratio of the two
# when there are two (the stage is defined first in every program).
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
      per_call[++found] = count / calls
    }
    calls = 0
    next
  }
  { calls = 0 }
  END { if (found == 2) printf "ratio of the first to the second: %.3f\n", per_call[1] / per_call[2] }'
