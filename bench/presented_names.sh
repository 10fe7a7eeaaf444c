#!/bin/sh
# Times the disk checker over one directory of NAMES names that need escapes
# ("n 00001": a blank, shown as "n~2000001") against one of NAMES plain names
# ("n_00001"), each directory below a second one, alternately ROUNDS times.
# Prints each side's best and median time and their ratio (escaped over plain).
# Usage: bench/presented_names.sh [BIN_DIR] [NAMES] [ROUNDS]
# The trees are made in the build tree, the file system the checker examines
# for real (extent maps), not in a tmpfs.
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
names=${2:-20000}
rounds=${3:-5}
tree=$(mktemp -d "$bin/../bench-names-XXXXXX")
trap 'rm -rf "$tree"' EXIT

python3 - "$tree" "$names" <<'PY'
import os, sys
tree, names = sys.argv[1], int(sys.argv[2])
for side, sep in (("escaped", " "), ("plain", "_")):
    inner = os.path.join(tree, side, "inner")
    os.makedirs(inner)
    for i in range(names):
        with open(os.path.join(inner, f"n{sep}{i:05d}"), "wb") as f:
            f.write(b"x")
PY
sync

dos() { printf 'C:%s\\*.*' "$(printf '%s' "$1" | tr / '\\')"; }

# Milliseconds of one checker run over the directory, its report thrown away.
timed() {
  start=$(date +%s%N)
  "$bin/chkdsk.com" "$(dos "$tree/$1/inner")" > /dev/null
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 ))
}

timed escaped > /dev/null   # warm the cache for both
timed plain > /dev/null
escaped=""
plain=""
i=0
while [ "$i" -lt "$rounds" ]; do
  escaped="$escaped $(timed escaped)"
  plain="$plain $(timed plain)"
  i=$((i + 1))
done

python3 - "$names" "$escaped" "$plain" <<'PY'
import statistics, sys
names = int(sys.argv[1])
escaped = [int(t) for t in sys.argv[2].split()]
plain = [int(t) for t in sys.argv[3].split()]
print(f"checker over {names} names in one directory, {len(escaped)} rounds (ms)")
print(f"  escaped names: best {min(escaped):6d}  median {statistics.median(escaped):8.1f}  {escaped}")
print(f"  plain names:   best {min(plain):6d}  median {statistics.median(plain):8.1f}  {plain}")
print(f"  ratio escaped/plain: best {min(escaped) / max(min(plain), 1):.2f}"
      f"  median {statistics.median(escaped) / max(statistics.median(plain), 1):.2f}  (target: at most 1.5)")
PY
