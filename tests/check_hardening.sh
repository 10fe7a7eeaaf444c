#!/bin/sh
# Fails unless each program is position-independent (ELF type DYN), has a
# RELRO segment, binds every symbol at start (BIND_NOW, or NOW among the
# FLAGS_1), and is linked as LINKAGE says: "static" (no program interpreter,
# no shared library) or "dynamic".
# Usage: check_hardening.sh READELF LINKAGE PROGRAM...
readelf=$1 linkage=$2
shift 2
status=0
for program in "$@"; do
  name=$(basename "$program")
  if ! facts=$("$readelf" -W -h -d -l "$program"); then
    echo "$name: readelf cannot read it"
    status=1
    continue
  fi
  has() { printf '%s\n' "$facts" | grep -Eq "$1"; }
  fail() { echo "$name: $1"; status=1; }
  has '^ +Type: +DYN ' ||
    fail "not position-independent:$(printf '%s\n' "$facts" | grep -E '^ +Type:' | sed 's/^ *Type: *//; s/^/ /')"
  has '^ +GNU_RELRO ' || fail "no GNU_RELRO segment (-z relro)"
  has '\(BIND_NOW\)|\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*Flags:.* NOW( |$)' ||
    fail "no immediate binding (-z now)"
  case $linkage in
    static) ! has '^ +INTERP |\(NEEDED\)' || fail "linked dynamically, though static" ;;
    dynamic) has '^ +INTERP ' || fail "no program interpreter, though dynamic" ;;
    *) fail "unknown linkage $linkage" ;;
  esac
done
[ $status -eq 0 ] && echo "$# programs are PIE with full RELRO, linked $linkage"
exit $status
