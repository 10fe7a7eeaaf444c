#!/bin/sh
# Times one complete VELDIN run over a generated tree: DIRS directories of
# FILES small files each, half of the directories holding one file written in
# interleaved synced chunks so that the disk checker has pieces to count.
# Usage: bench/tree_run.sh [BIN_DIR] [DIRS] [FILES]
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
dirs=${2:-200}
files=${3:-20}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

i=0
while [ "$i" -lt "$dirs" ]; do
  d="$tree/d$((i / 20))/s$i"
  mkdir -p "$d"
  j=0
  while [ "$j" -lt "$files" ]; do
    echo "$i $j" > "$d/f$j.txt"
    j=$((j + 1))
  done
  i=$((i + 1))
done
python3 - "$tree" "$dirs" <<'PY'
import os, sys
tree, dirs = sys.argv[1], int(sys.argv[2])
paths = [os.path.join(tree, f"d{i // 20}", f"s{i}", "frag.dat") for i in range(0, dirs, 2)]
files = [open(p, "wb") for p in paths]
for _ in range(4):
    for f in files:
        f.write(os.urandom(65536)); f.flush(); os.fsync(f.fileno())
for f in files: f.close()
PY

cd "$tree"
start=$(date +%s%N)
status=0
script -qec "$bin/veldin /lsfrag.lst" /dev/null > run.out || status=$?
end=$(date +%s%N)
echo "directories: $(grep -c '^#' run.out || true) on screen, fragmented lines: $(wc -l < frag.lst)"
echo "exit status: $status"
echo "milliseconds: $(( (end - start) / 1000000 ))"
