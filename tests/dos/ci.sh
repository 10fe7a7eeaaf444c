#!/bin/bash
# CI, after the host tests: veldin.com and the DOS chkdsk.com built with
# g++ -m16, then run under headless DOSBox on FAT images (ctest label dos).
# Here the DOS cases must run: a missing tool fails them instead of
# skipping them.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v dosbox >/dev/null || need+=(dosbox)
command -v mkfs.fat >/dev/null || [ -x /usr/sbin/mkfs.fat ] || need+=(dosfstools)
command -v mcopy >/dev/null || need+=(mtools)
if [ ${#need[@]} -gt 0 ]; then
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y "${need[@]}"
fi
export PATH=$PATH:/usr/sbin DOS_TESTS_REQUIRED=1

cmake -S . -B build -DVELDIN_WERROR=ON -DVELDIN_DOS=ON
cmake --build build -j
ctest --test-dir build -L dos --output-on-failure
