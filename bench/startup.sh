#!/bin/sh
# Times the start-up of the three programs linked as static PIEs against the
# same programs linked dynamically: STARTS starts of the checker alone, of
# the interpreter on a one-line batch file, of `veldin /ck-` (VELDIN and its
# verify run) and of a whole `veldin` run (all three programs) on a tree of
# two directories. The two variants take turns, a tenth of the starts at a
# time, so that both see the same machine. Prints each side's milliseconds
# per start and their ratio (dynamic over static).
# Usage: bench/startup.sh [STATIC_BIN_DIR DYNAMIC_BIN_DIR] [STARTS]
# Without the two directories, both variants are built from this source
# tree into build/bench-startup (the programs only, -j2).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 2 ]; then
  static=$(cd "$1" && pwd)
  dynamic=$(cd "$2" && pwd)
  starts=${3:-200}
else
  starts=${1:-200}
  out=$(cd "$here/.." && pwd)/build/bench-startup
  for variant in static:ON dynamic:OFF; do
    name=${variant%%:*}
    cmake -S "$here/.." -B "$out/$name" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
          -DVELDIN_STATIC="${variant#*:}" > "$out.$name.log" 2>&1 &&
      cmake --build "$out/$name" -j2 --target veldin cmdproc chkdsk >> "$out.$name.log" 2>&1 ||
      { cat "$out.$name.log" >&2; exit 1; }
  done
  static=$out/static/bin
  dynamic=$out/dynamic/bin
fi
for bin in "$static" "$dynamic"; do
  echo "$bin: $(file -b "$bin/chkdsk.com" | cut -d, -f1-4)"
done

# The tree lies beside the programs, on a file system that keeps extent
# maps, so that the checker examines it for real.
tree=$(mktemp -d "$static/../bench-startup-XXXXXX")
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/sub"
echo one > "$tree/one.txt"
echo two > "$tree/sub/two.txt"
printf 'rem\r\n' > "$tree/rem.bat"
cd "$tree"

# Milliseconds of N starts of one program: "chkdsk", "cmdproc", "verify" or
# "run", from BIN_DIR. The output goes to /dev/null; VELDIN's status is its
# count, not a failure.
starts_of() {
  bin=$1 what=$2 n=$3
  start=$(date +%s%N)
  i=0
  while [ "$i" -lt "$n" ]; do
    case $what in
      chkdsk) "$bin/chkdsk.com" > /dev/null ;;
      cmdproc) "$bin/cmdproc" /c rem.bat > /dev/null ;;
      verify) "$bin/veldin" /ck- > /dev/null || true ;;
      run) "$bin/veldin" > /dev/null || true ;;
    esac
    i=$((i + 1))
  done
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}

turn=$(( (starts + 9) / 10 ))
printf '%-22s %16s %17s %7s\n' "starts of $starts" "static ms/start" "dynamic ms/start" "ratio"
for what in chkdsk cmdproc verify run; do
  starts_of "$static" "$what" 2 > /dev/null   # warm the page cache for both
  starts_of "$dynamic" "$what" 2 > /dev/null
  s=0 d=0 done=0
  while [ "$done" -lt "$starts" ]; do
    s=$((s + $(starts_of "$static" "$what" "$turn")))
    d=$((d + $(starts_of "$dynamic" "$what" "$turn")))
    done=$((done + turn))
  done
  case $what in
    chkdsk) label="chkdsk.com" ;;
    cmdproc) label="cmdproc /c rem.bat" ;;
    verify) label="veldin /ck-" ;;
    run) label="veldin (whole run)" ;;
  esac
  python3 - "$label" "$done" "$s" "$d" <<'PY'
import sys
label, n, s, d = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"{label:<22} {s / n / 1000:16.3f} {d / n / 1000:17.3f} {d / s:7.2f}")
PY
done
