#!/usr/bin/env bash
# A batch conversion of 1,000 picture files to PNG through `zel convert -o`, timed from outside:
#   bench/files/convert_batch.sh ZEL [BASELINE_ZEL]
# makes the pictures (each a pattern of its own, one in seven random noise) in a scratch folder
# on the same file system as the build, then runs farm-bench on the batch, against the second
# program side by side when one is given. Each run writes into a new empty output folder; the
# outputs are removed only at the end, since files deleted just before a run slow the file
# system's choice of new inodes (ext4 passes over recently deleted ones) for both programs alike.
set -euo pipefail
zel=$(readlink -f "${1:?the program}")
baseline=${2:+$(readlink -f "$2")}
work=$(mktemp -d "${BENCH_DIR:-$(dirname "$zel")}/convert-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
python3 - "$work/in" <<'PY'
import os, random, sys
random.seed(5)
header = bytes([0xFD, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x40])
for n in range(1000):
    if n % 7 == 6:
        body = bytes(random.getrandbits(8) for _ in range(16384))
    else:
        body = bytes(((i * (n + 3)) >> (n % 5)) & (0xFF if (i // 80) % (n % 9 + 2) else 0) for i in range(16384))
    with open(os.path.join(sys.argv[1], "picture-%04d.pic" % n), "wb") as f:
        f.write(header + body)
PY
cat >"$work/run-one.sh" <<SH
#!/bin/sh
out=\$(mktemp -d "$work/out-\$2.XXXXXX") && exec "\$1" convert -o "\$out" "$work"/in/*.pic
SH
chmod +x "$work/run-one.sh"
if [[ -n "$baseline" ]]; then
  farm-bench -n "${RUNS:-5}" --timeout 600 --vs "$work/run-one.sh $baseline b" -- "$work/run-one.sh" "$zel" a
else
  farm-bench -n "${RUNS:-5}" --timeout 600 -- "$work/run-one.sh" "$zel" a
fi
