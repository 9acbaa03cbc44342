#!/usr/bin/env bash
# Start-up cost of a headless run: start, the title, a key, quit. Times ROUNDS rounds of RUNS runs
# of each program in turn (A B A B ...), so both see the same load, and prints the median
# milliseconds a run, their ratio, and each program's peak resident memory.
#   bench/hosts/headless_start.sh path/to/zel path/to/other-zel [rounds] [runs]
# For example, against a build without the window host:
#   cmake -S . -B build-nowindow -G Ninja -DZEL_WINDOW=OFF && cmake --build build-nowindow --target zel
#   bench/hosts/headless_start.sh build/zel build-nowindow/zel
set -euo pipefail

a=$(realpath "$1")
b=$(realpath "$2")
rounds=${3:-11}
runs=${4:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'key Space\nkey Esc\nhold 1\n' >"$work/script.txt"

# Milliseconds for `runs` runs of the program, divided by `runs`.
per_run() {
  local start end
  start=$(date +%s%N)
  for ((i = 0; i < runs; ++i)); do "$1" --headless --script "$work/script.txt" >/dev/null; done
  end=$(date +%s%N)
  awk -v t=$((end - start)) -v n="$runs" 'BEGIN { printf "%.3f", t / 1e6 / n }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

for ((r = 0; r < rounds; ++r)); do
  ta=$(per_run "$a")
  tb=$(per_run "$b")
  echo "$ta $tb $(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.3f", a / b }')"
done >"$work/rounds.txt"

peak() { /usr/bin/time -f %M "$1" --headless --script "$work/script.txt" 2>&1 >/dev/null | tail -1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-40s %8s ms a run   peak %6s KB\n' "$a" "$(cut -d' ' -f1 "$work/rounds.txt" | median)" "$(peak "$a")"
printf '%-40s %8s ms a run   peak %6s KB\n' "$b" "$(cut -d' ' -f2 "$work/rounds.txt" | median)" "$(peak "$b")"
echo "ratio A/B, median of $rounds rounds: $(cut -d' ' -f3 "$work/rounds.txt" | median)"
