#!/usr/bin/env bash
# Peak memory of a headless replay against the length of its script: for each count of events,
# writes a script of that many mouse events (moves over the screen with a hold now and then) and
# replays it with /usr/bin/time -v, printing the events, the script's size, the seconds and the
# peak resident memory.
#   bench/hosts/replay_memory.sh ZEL EVENTS...     e.g. bench/hosts/replay_memory.sh build/zel 10000 10000000
set -euo pipefail
zel=$(readlink -f "${1:?the program}")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%12s %12s %9s %12s\n' events "script MB" seconds "peak MB"
for events in "$@"; do
  script="$work/replay-$events.txt"
  awk -v n="$events" 'BEGIN { print "key Space"; for (i = 1; i < n; i++) {
      if (i % 10 == 0) print "hold 3"; else print "move " (i * 7) % 640 " " 1 + (i * 3) % 199 } }' >"$script"
  /usr/bin/time -v "$zel" --headless --script "$script" >/dev/null 2>"$work/time.txt" || true
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
  seconds=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")
  printf '%12s %12.1f %9s %12.1f\n' "$events" "$(($(stat -c %s "$script") / 1000))e-3" "$seconds" "${peak}e-3"
  rm -f "$script"
done
