#!/bin/bash
# The stack check over small call graphs of the form g++ writes: the walk's
# recursion counted for its levels, and the graphs it must refuse.
# usage: stackcheck_test.sh STACKCHECK_PL
set -uo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

node() { printf 'node: { title: "%s" label: "%s\\n%s:1:1\\n%s bytes (%s)" }\n' "$1" "$2" "x.cpp" "$3" "${4:-static}"; }
edge() { printf 'edge: { sourcename: "%s" targetname: "%s" label: "x.cpp:1:1" }\n' "$1" "$2"; }

# expect NAME STATUS ARGS...: the check's exit status, and its figures line.
expect() {
  local name=$1 want=$2
  shift 2
  perl "$check" "$@" >"$work/out" 2>&1
  local got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: status $got, expected $want"; cat "$work/out"; status=1
  fi
}

# main (16) -> walkLevel (100, calls itself) -> leaf (20); walkLevel also
# calls a stop (8) at its deepest level.
mkdir "$work/ok"
{
  node main "void dosMain()" 16
  node walk "void {anonymous}::walkLevel(uint16_t)" 100 "dynamic,bounded"
  node leaf "void leaf()" 20
  node stop "void runtimeStop()" 8
  edge main walk; edge walk walk; edge walk leaf; edge walk stop
} >"$work/ok/a.ci"
# 16 + 12 * 100 + 20 = 1236, and 512 kept in reserve: 1748 fits, 1747 does not.
expect "twelve levels fit" 0 dosMain 'walk[A-Za-z]*' 12 1748 512 "$work/ok"
grep -q '^stack: 1236 bytes deepest (100 per walkLevel level, 12 levels)' "$work/out" \
  || { echo "FAIL: figures: $(cat "$work/out")"; status=1; }
expect "one byte short" 1 dosMain 'walk[A-Za-z]*' 12 1747 512 "$work/ok"
expect "one more level" 1 dosMain 'walk[A-Za-z]*' 13 1748 512 "$work/ok"

# A recursion the check was not told of has no bound.
mkdir "$work/cycle"
{
  node main "void dosMain()" 16
  node a "void a()" 10
  node b "void b()" 10
  edge main a; edge a b; edge b a
} >"$work/cycle/a.ci"
expect "a cycle of two" 1 dosMain 'walk[A-Za-z]*' 12 16384 512 "$work/cycle"

# A function without a stack figure, or with an unbounded one, fails too.
mkdir "$work/unknown"
{
  node main "void dosMain()" 16
  edge main "_Z7missingv"
} >"$work/unknown/a.ci"
expect "a function without figures" 1 dosMain - 12 16384 512 "$work/unknown"
mkdir "$work/alloca"
{
  node main "void dosMain()" 16 dynamic
} >"$work/alloca/a.ci"
expect "an unbounded frame" 1 dosMain - 12 16384 512 "$work/alloca"

[ $status = 0 ] && echo "ok: stackcheck"
exit $status
