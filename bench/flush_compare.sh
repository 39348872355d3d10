#!/usr/bin/env bash
# Builds and runs the native account refresh benchmark and its plain-Python counterpart, checks that both end with
# the same account figures, and prints python ÷ native per case, for the refresh as run and for the native refresh
# recomputing every instrument from scratch.
#   BUILD_DIR  CMake build directory (default build/cpp-bench)
#   PYTHON     interpreter for the Python version (default .venv/bin/python)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${BUILD_DIR:-build/cpp-bench}"
python="${PYTHON:-.venv/bin/python}"

cmake -S . -B "$build_dir" -G Ninja -DZARN_BUILD_MODULE=OFF -DZARN_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" -j2 --target flush_bench >/dev/null

native="$("$build_dir/bench/flush_bench")"
plain="$("$python" bench/flush_python.py)"

# Each line: instruments=N orders=M ns=T [full_ns=F allocations=A] pnl=... cash=... margin=...
awk '
  function field(line, key,    parts, i, pair) {
    split(line, parts, " ")
    for (i in parts) { split(parts[i], pair, "="); if (pair[1] == key) return pair[2] }
    return ""
  }
  function key_of(line) { return field(line, "instruments") " " field(line, "orders") }
  function figures_of(line) { return field(line, "pnl") " " field(line, "cash") " " field(line, "margin") }
  FNR == NR { native_ns[key_of($0)] = field($0, "ns"); full_ns[key_of($0)] = field($0, "full_ns")
              native_figures[key_of($0)] = figures_of($0)
              allocations[key_of($0)] = field($0, "allocations"); next }
  {
    key = key_of($0)
    if (!(key in native_ns)) { print "no native figure for " key > "/dev/stderr"; failed = 1; next }
    if (figures_of($0) != native_figures[key]) {
      print "figures differ for " key ": native " native_figures[key] ", python " figures_of($0) > "/dev/stderr"
      failed = 1
    }
    split(key, counts, " ")
    if (!header++) printf "%-12s %-7s %14s %14s %14s %10s %10s %12s\n", "instruments", "orders", "native ns",
                          "full ns", "python ns", "ratio", "full ratio", "allocations"
    printf "%-12s %-7s %14.1f %14.1f %14.1f %9.1fx %9.1fx %12s\n", counts[1], counts[2], native_ns[key],
           full_ns[key], field($0, "ns"), field($0, "ns") / native_ns[key], field($0, "ns") / full_ns[key],
           allocations[key]
  }
  END { exit failed }
' <(printf '%s\n' "$native") <(printf '%s\n' "$plain")
