#!/bin/bash
# One case of veldin.com under headless DOSBox, on FAT images made with
# mtools. What DOS shows comes back only through files: redirected output,
# kept work files, list files, and each exit status through an errorlevel
# ladder. The expected fragmentation is read from the images with mtools
# (mshowfat), never with our own checker.
#
# usage: run.sh CASE DOS_BIN_DIR HOST_VELDIN
# Exits 77 (skipped) when DOSBox or mtools are missing, unless
# DOS_TESTS_REQUIRED is set.
set -uo pipefail
export PATH=$PATH:/usr/sbin   # mkfs.fat

case_name=$1
dos_bin=$2
host_veldin=$3

for tool in dosbox mformat mcopy mdel mmd mshowfat mdir mkfs.fat; do
  command -v "$tool" >/dev/null && continue
  [ -n "${DOS_TESTS_REQUIRED:-}" ] && { echo "FAIL: $tool is not installed"; exit 1; }
  echo "skipped: $tool is not installed"
  exit 77
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1
mkdir -p "$work/c/BIN" "$work/c/WORK"
cp "$dos_bin/veldin.com" "$dos_bin/chkdsk.com" "$dos_bin/keys.com" "$work/c/BIN/"

fail() {
  echo "FAIL: $*"
  exit 1
}

# ---- FAT images ---------------------------------------------------------

# A hard disk of 16 heads, 63 sectors a track and 40 cylinders, with one
# FAT16 partition from sector 63, as DOSBox's imgmount -t hdd reads it.
HD_CYLINDERS=40
HD_OFFSET=$((63 * 512))
make_hard_disk() {
  local image=$work/${1:-hd}.img
  local sectors=$((16 * 63 * HD_CYLINDERS))
  local part=$((sectors - 63))
  dd if=/dev/zero of="$image" bs=512 count=$sectors status=none
  mkfs.fat -F 16 --offset 63 -h 63 -g 16/63 -s 4 "$image" $((part / 2)) >/dev/null
  perl -e '
    my ($image, $start, $size, $last) = @ARGV;
    open my $f, "+<", $image or die "$image: $!";
    binmode $f;
    seek $f, 446, 0;
    print $f pack("C C C C C C C C V V", 0x80, 1, 1, 0, 0x06, 15, 63 | (($last >> 2) & 0xC0), $last & 0xFF, $start, $size);
    seek $f, 510, 0;
    print $f pack("CC", 0x55, 0xAA);' "$image" 63 $part $((HD_CYLINDERS - 1))
  HD="$image@@$HD_OFFSET"
}

make_floppy() {
  FD=$work/fd.img
  mkfs.fat -C "$FD" 1440 >/dev/null
}

# Random bytes of the given size in a host file.
data() {
  head -c "$2" /dev/urandom >"$work/$1"
}

# Files copied, a gap deleted, and a bigger file copied into it: the last
# one continues behind the others, in two pieces or more.
fragment() {
  local image=$1 dir=$2
  data small 30000
  data medium 50000
  data large 90000
  mcopy -i "$image" "$work/small" "::$dir/A.DAT"
  mcopy -i "$image" "$work/small" "::$dir/B.DAT"
  mcopy -i "$image" "$work/medium" "::$dir/C.TXT"
  mcopy -i "$image" "$work/small" "::$dir/E.DAT"
  mcopy -i "$image" "$work/small" "::$dir/F.TXT"
  mdel -i "$image" "::$dir/B.DAT" "::$dir/E.DAT"
  mcopy -i "$image" "$work/large" "::$dir/D.DAT"
  mcopy -i "$image" "$work/medium" "::$dir/G.TXT"
}

# The fragmented-file lines that the checker must give for the files of
# `image` whose DOS path matches the extended regular expression `filter`,
# as drive letter `drive` sees them, sorted; their pieces' total in BLOCKS.
expected_lines() {
  local image=$1 drive=$2 filter=$3
  local path pieces
  BLOCKS=0
  : >"$work/expected"
  while read -r path; do
    case $path in */) continue ;; esac
    pieces=$(mshowfat -i "$image" "$path" | grep -o '<[0-9]' | wc -l)
    local dos="$drive:${path#::}"
    dos=${dos//\//\\}
    if [ "$pieces" -gt 1 ] && echo "$dos" | grep -Eq "$filter"; then
      printf '%s    Contains %d non-contiguous blocks\n' "$dos" "$pieces" >>"$work/expected"
      BLOCKS=$((BLOCKS + pieces))
    fi
  done < <(mdir -/ -b -i "$image" ::/)
  sort -o "$work/expected" "$work/expected"
  FILES=$(wc -l <"$work/expected")
}

# ---- DOSBox ---------------------------------------------------------------

# LEVEL.BAT FILE writes the last errorlevel, in decimal, into FILE.
write_ladder() {
  local v
  {
    echo "@echo off"
    for ((v = 255; v >= 0; --v)); do echo "if errorlevel $v goto l$v"; done
    for ((v = 0; v <= 255; ++v)); do printf ':l%d\necho %d> %%1\ngoto end\n' $v $v; done
    echo ":end"
  } | sed 's/$/\r/' >"$work/c/BIN/LEVEL.BAT"
}

# Runs the given DOS command lines in DOSBox with C: on the host directory
# $work/c, D: on the hard-disk image and A: on the floppy image when they
# exist, from C:\WORK, with our programs along PATH.
dosbox_run() {
  write_ladder
  {
    echo "[sdl]"
    echo "output=surface"
    echo "[dosbox]"
    echo "memsize=16"
    echo "[cpu]"
    echo "cycles=max"
    echo "[mixer]"
    echo "nosound=true"
    echo "[speaker]"
    echo "pcspeaker=false"
    echo "[autoexec]"
    echo "mount c $work/c"
    [ -f "$work/hd.img" ] && echo "imgmount d $work/hd.img -t hdd -size 512,63,16,$HD_CYLINDERS -fs fat"
    [ -f "$work/hd2.img" ] && echo "imgmount e $work/hd2.img -t hdd -size 512,63,16,$HD_CYLINDERS -fs fat"
    [ -f "$work/fd.img" ] && echo "imgmount a $work/fd.img -t floppy"
    echo "c:"
    echo "cd \\WORK"
    echo "set PATH=Z:\\;C:\\BIN"
    printf '%s\n' "$@"
    echo "exit"
  } >"$work/dosbox.conf"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 dosbox -conf "$work/dosbox.conf" -noconsole \
    >"$work/dosbox.log" 2>&1 || fail "DOSBox did not end (status $?)"
}

# The errorlevel that LEVEL.BAT wrote into C:\WORK\NAME.
level() {
  tr -d '\r\n ' <"$work/c/WORK/$1"
}

expect_level() {
  local got
  got=$(level "$1")
  [ "$got" = "$2" ] || fail "$1: errorlevel $got, expected $2"
}

# A DOS text file as Unix lines, sorted.
sorted_lines() {
  tr -d '\r' <"$1" | sort
}

expect_same() {
  cmp "$1" "$2" >/dev/null || { diff "$1" "$2" | head -20; fail "$3"; }
}

# ---- The cases ---------------------------------------------------------------

case $case_name in
  help_short | help_long)
    switch=/h
    [ "$case_name" = help_long ] && switch=/hh
    dosbox_run "veldin $switch > HELP.TXT" "call level LEVEL.TXT"
    expect_level LEVEL.TXT 0
    (cd "$work" && "$host_veldin" $switch >"$work/host.txt")
    # The same text; DOS ends each line with CR LF, the host with LF.
    [ "$(grep -c -v $'\r$' "$work/c/WORK/HELP.TXT")" = 0 ] || fail "a help line on DOS does not end in CR LF"
    tr -d '\r' <"$work/c/WORK/HELP.TXT" >"$work/help-lf.txt"
    expect_same "$work/help-lf.txt" "$work/host.txt" "help differs from the host build's"
    ;;

  help_pauses)
    # Each long-help page waits for one press on the console; a function
    # key, which comes as two codes, is one press. The last key stays.
    dosbox_run "keys put F1 x F2 Z" "veldin /hh" "call level HELP.TXT" "keys left" "call level LEFT.TXT"
    expect_level HELP.TXT 0
    expect_level LEFT.TXT 90
    ;;

  redirected_219)
    dosbox_run "veldin > OUT.TXT" "call level LEVEL.TXT"
    expect_level LEVEL.TXT 219
    printf '219 : can not run with STDOUT redirected,use /lsX switch\r\n' >"$work/want"
    expect_same "$work/c/WORK/OUT.TXT" "$work/want" "219 line"
    # Start-up made both work files before the gate; they stay, empty.
    [ "$(find "$work/c/WORK" -iname '*.bat' -size 0 | wc -l)" = 1 ] || fail "no empty command file left"
    [ "$(find "$work/c/WORK" -iname '*.chk' -size 0 | wc -l)" = 1 ] || fail "no empty listing left"
    ;;

  unknown_switch_204)
    dosbox_run "veldin /x /rs- > OUT.TXT" "call level LEVEL.TXT"
    expect_level LEVEL.TXT 204
    printf '204 : unknown switch /x\r\n' >"$work/want"
    expect_same "$work/c/WORK/OUT.TXT" "$work/want" "204 line"
    ;;

  missing_root_213)
    make_hard_disk
    dosbox_run "veldin d:\\nodir\\ > OUT.TXT" "call level LEVEL.TXT"
    expect_level LEVEL.TXT 213
    printf '213 : cannot find sub-dir d:\\nodir - error 3\r\n' >"$work/want"
    expect_same "$work/c/WORK/OUT.TXT" "$work/want" "213 line"
    ;;

  fat16_run | fat12_run)
    if [ "$case_name" = fat16_run ]; then
      make_hard_disk
      image=$HD drive=D
      mmd -i "$image" ::/WORK ::/WORK/SUB ::/DOCS
      fragment "$image" /WORK
      fragment "$image" /WORK/SUB
      fragment "$image" ""
    else
      make_floppy
      image=$FD drive=A
      mmd -i "$image" ::/SUB
      fragment "$image" ""
      fragment "$image" /SUB
    fi
    expected_lines "$image" $drive .
    [ "$FILES" -ge 2 ] || fail "the image holds only $FILES fragmented files"
    dosbox_run "veldin $drive:\\ /lsC:\\WORK\\FILES.LST /coC:\\WORK\\KEPT.CHK" "call level FILES.TXT" \
      "veldin $drive:\\ /fc- /lsC:\\WORK\\BLOCKS.LST" "call level BLOCKS.TXT"
    sorted_lines "$work/c/WORK/FILES.LST" >"$work/got"
    expect_same "$work/got" "$work/expected" "fragmented-file lines differ from the FAT's chains"
    sorted_lines "$work/c/WORK/BLOCKS.LST" >"$work/got"
    expect_same "$work/got" "$work/expected" "the /fc- run's lines differ"
    expect_level FILES.TXT "$FILES"
    expect_level BLOCKS.TXT "$BLOCKS"
    # Every directory was checked once, the root first.
    dirs=$(( $(mdir -/ -b -i "$image" ::/ | grep -c '/$') + 1 ))
    [ "$(grep -c '^#[0-9]' "$work/c/WORK/KEPT.CHK")" = "$dirs" ] || fail "listing does not hold $dirs directories"
    grep -q "^#1  $drive:\\\\" "$work/c/WORK/KEPT.CHK" || fail "the root is not directory 1"
    # Only the kept and list files are left behind.
    [ "$(ls "$work/c/WORK" | grep -ivc -e '\.LST$' -e '\.TXT$' -e '^KEPT\.CHK$')" = 0 ] || fail "work files left: $(ls "$work/c/WORK")"
    ;;

  no_batch_ck)
    make_hard_disk
    mmd -i "$HD" ::/A ::/A/B ::/C
    fragment "$HD" /A
    dosbox_run "veldin d:\\ /ck- /foC:\\WORK\\KEPT.BAT" "call level LEVEL.TXT"
    expect_level LEVEL.TXT 0
    # Four header lines and three per directory: the root, A, A\B and C.
    [ "$(wc -l <"$work/c/WORK/KEPT.BAT")" = $((4 + 3 * 4)) ] || fail "command file: $(cat "$work/c/WORK/KEPT.BAT")"
    grep -q '^chkdsk d:\\A\\B\\\*\.\* >> ' "$work/c/WORK/KEPT.BAT" || fail "no line for d:\\A\\B"
    ;;

  pattern_no_recurse)
    make_hard_disk
    mmd -i "$HD" ::/WORK ::/WORK/SUB
    fragment "$HD" /WORK
    fragment "$HD" /WORK/SUB
    expected_lines "$HD" D '^D:\\WORK\\[^\\]*\.DAT$'
    [ "$FILES" -ge 1 ] || fail "no fragmented .DAT file in D:\\WORK"
    dosbox_run "veldin d:\\work\\*.dat /rs- /lsC:\\WORK\\FILES.LST /foC:\\WORK\\KEPT.BAT" "call level LEVEL.TXT"
    sorted_lines "$work/c/WORK/FILES.LST" >"$work/got"
    expect_same "$work/got" "$work/expected" "pattern run's lines differ from the FAT's chains"
    expect_level LEVEL.TXT "$FILES"
    [ "$(wc -l <"$work/c/WORK/KEPT.BAT")" = 7 ] || fail "a run without recursion checks one directory"
    ;;

  too_deep_202)
    make_hard_disk
    # Ten levels below the search root are walked; the eleventh stops the run.
    path=""
    for i in 1 2 3 4 5 6 7 8 9 10; do path="$path/L$i"; mmd -i "$HD" "::$path"; done
    dosbox_run "veldin d:\\ /ck- /foC:\\WORK\\KEPT.BAT" "call level TEN.TXT"
    expect_level TEN.TXT 0
    grep -q '^chkdsk d:\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8\\L9\\L10\\\*\.\* >> ' "$work/c/WORK/KEPT.BAT" \
      || fail "the tenth level was not walked"
    rm -f "$work/c/WORK/KEPT.BAT"
    mmd -i "$HD" "::$path/L11"
    dosbox_run "veldin d:\\ /ck-" "call level ELEVEN.TXT"
    expect_level ELEVEN.TXT 202
    # The stop leaves both work files where they are.
    [ "$(find "$work/c/WORK" -iname '*.bat' | wc -l)" = 1 ] || fail "the command file did not stay"
    [ "$(find "$work/c/WORK" -iname '*.chk' | wc -l)" = 1 ] || fail "the listing did not stay"
    ;;

  chkdsk_tails)
    make_hard_disk
    mmd -i "$HD" ::/WORK
    fragment "$HD" /WORK
    dosbox_run "d:" "cd \\WORK" "c:" \
      "chkdsk > C:\\WORK\\EMPTY.OUT" "call level EMPTY.TXT" \
      "chkdsk d: > C:\\WORK\\DRIVE.OUT" "call level DRIVE.TXT" \
      "chkdsk d:\\ > C:\\WORK\\ROOT.OUT" "call level ROOT.TXT" \
      "chkdsk d:x > C:\\WORK\\NAME.OUT" "call level NAME.TXT" \
      "chkdsk d:*.dat > C:\\WORK\\REL.OUT" "call level REL.TXT" \
      "chkdsk q:\\ > C:\\WORK\\NODRIVE.OUT" "call level NODRIVE.TXT" \
      "chkdsk d:\\nodir\\*.* > C:\\WORK\\NOPATH.OUT" "call level NOPATH.TXT" \
      "chkdsk d:\\ extra > C:\\WORK\\EXTRA.OUT" "call level EXTRA.TXT"
    for t in EMPTY DRIVE ROOT NAME REL; do expect_level $t.TXT 0; done
    for t in NODRIVE NOPATH EXTRA; do expect_level $t.TXT 255; done
    # No line of a summary has ':' as its second character.
    for t in EMPTY DRIVE ROOT NAME; do
      tr -d '\r' <"$work/c/WORK/$t.OUT" | grep -q '^.:' && fail "$t: a summary line looks like a file"
      grep -q 'bytes in each allocation unit' "$work/c/WORK/$t.OUT" || fail "$t: no summary"
    done
    grep -q 'All specified file(s) are contiguous.' "$work/c/WORK/NAME.OUT" || fail "d:x matched a file"
    # "d:*.dat" is taken in d:'s current directory, \WORK.
    expected_lines "$HD" D '^D:\\WORK\\[^\\]*\.DAT$'
    tr -d '\r' <"$work/c/WORK/REL.OUT" | grep '^.:' | sort >"$work/got"
    expect_same "$work/got" "$work/expected" "d:*.dat"
    ;;

  no_checker_234 | no_shell_247)
    make_hard_disk
    mmd -i "$HD" ::/WORK
    if [ "$case_name" = no_checker_234 ]; then
      # chkdsk.com is neither in C:\WORK nor along PATH: the verify run
      # cannot start, and the work files stay.
      dosbox_run "set PATH=Z:\\" "C:\\BIN\\veldin d:\\" "call C:\\BIN\\level LEVEL.TXT"
      expect_level LEVEL.TXT 234
      [ "$(find "$work/c/WORK" -iname '*.bat' | wc -l)" = 1 ] || fail "the command file did not stay"
    else
      # No COMSPEC: the command file cannot run; the work files go all the same.
      dosbox_run "set COMSPEC=" "veldin d:\\" "call level LEVEL.TXT"
      expect_level LEVEL.TXT 247
      [ -z "$(find "$work/c/WORK" -iname '*.bat' -o -iname '*.chk')" ] || fail "work files left: $(ls "$work/c/WORK")"
    fi
    ;;

  keep_bare_drive)
    # /pod: with d:'s current directory at \WORK: the unique-name call makes
    # the work files in the root, and a kept file goes beside them there,
    # not into the current directory.
    make_hard_disk
    mmd -i "$HD" ::/WORK
    dosbox_run "d:" "cd \\WORK" "c:" "veldin d:\\ /ck- /pod: /fok.bat" "call level LEVEL.TXT"
    expect_level LEVEL.TXT 0
    mcopy -n -i "$HD" ::/K.BAT "$work/kept" 2>/dev/null || fail "no D:\\K.BAT: $(mdir -/ -b -i "$HD" ::/)"
    tr -d '\r' <"$work/kept" | sed -n 2p | grep -Eq '^echo VELDIN temp [Dd]:\\[A-Z0-9]+\.bat  \(k\.bat\)$' \
      || fail "the work file was not in D:\\: $(tr -d '\r' <"$work/kept" | sed -n 2p)"
    [ -z "$(mdir -b -i "$HD" ::/WORK 2>/dev/null | grep -i 'K\.BAT')" ] || fail "kept in D:\\WORK as well"
    [ "$(mdir -/ -b -i "$HD" ::/ | grep -ic -e '\.BAT$' -e '\.CHK$')" = 1 ] || fail "work files left: $(mdir -/ -b -i "$HD" ::/)"
    ;;

  relative_other_drive)
    # d:sub\ while d: is at its root is d:\SUB, for the walk and the checker
    # alike, with the work files in the logged directory or on d: itself.
    make_hard_disk
    mmd -i "$HD" ::/SUB ::/SUB/INNER ::/OTHER
    fragment "$HD" /SUB
    fragment "$HD" /SUB/INNER
    fragment "$HD" /OTHER
    expected_lines "$HD" D '^D:\\SUB\\'
    [ "$FILES" -ge 2 ] || fail "the image holds only $FILES fragmented files below D:\\SUB"
    dosbox_run "veldin d:sub\\ /lsC:\\WORK\\HERE.LST" "call level HERE.TXT" "d:" "cd \\" "c:" \
      "veldin d:sub\\ /pod: /lsC:\\WORK\\ROOT.LST" "call level ROOT.TXT"
    for run in HERE ROOT; do
      sorted_lines "$work/c/WORK/$run.LST" >"$work/got"
      expect_same "$work/got" "$work/expected" "$run: the lines differ from D:\\SUB's chains"
      expect_level $run.TXT "$FILES"
    done
    ;;

  two_disks)
    # Two hard disks of one geometry: each drive is read from its own
    # BIOS disk, told apart by the free clusters.
    make_hard_disk
    first=$HD
    mmd -i "$first" ::/WORK
    fragment "$first" /WORK
    make_hard_disk hd2
    second=$HD
    mmd -i "$second" ::/WORK
    fragment "$second" /WORK
    mdel -i "$second" ::/WORK/A.DAT ::/WORK/C.TXT
    mcopy -i "$second" "$work/large" ::/WORK/H.DAT
    mcopy -i "$second" "$work/large" ::/WORK/I.DAT
    dosbox_run "chkdsk d:\\work\\*.* > C:\\WORK\\D.OUT" "chkdsk e:\\work\\*.* > C:\\WORK\\E.OUT"
    expected_lines "$first" D .
    tr -d '\r' <"$work/c/WORK/D.OUT" | grep '^.:' | sort >"$work/got"
    expect_same "$work/got" "$work/expected" "drive D:"
    expected_lines "$second" E .
    tr -d '\r' <"$work/c/WORK/E.OUT" | grep '^.:' | sort >"$work/got"
    expect_same "$work/got" "$work/expected" "drive E:"
    ;;

  full_floppy)
    # Work files on a floppy with room for the command file and a little
    # of the listing: the disk fills while the checker's reports go in.
    # COMMAND /C ends with 0 all the same, so the listing must show it.
    make_floppy
    mmd -i "$FD" ::/SUB ::/SUB2
    fragment "$FD" ""
    fragment "$FD" /SUB
    fragment "$FD" /SUB2
    expected_lines "$FD" A .
    [ "$FILES" -ge 3 ] || fail "the floppy holds only $FILES fragmented files"
    free_bytes() { mdir -i "$FD" ::/ | grep 'bytes free' | tr -cd '0-9'; }
    data filler $(($(free_bytes) - 1024))
    data pad 512
    mcopy -i "$FD" "$work/filler" ::/FILLER.DAT
    mcopy -i "$FD" "$work/pad" ::/PAD.DAT
    [ "$(free_bytes)" = 512 ] || fail "the floppy has $(free_bytes) bytes free, not 512"
    # The checker on its own: the second report does not fit, and the
    # checker says so. Then VELDIN with 1,024 bytes left for both work files.
    dosbox_run "chkdsk a:\\*.* >> A:\\FULL.TXT" "call level C:\\WORK\\CHK1.TXT" \
      "chkdsk a:\\*.* >> A:\\FULL.TXT" "call level C:\\WORK\\CHK2.TXT" "del A:\\FULL.TXT" "del A:\\PAD.DAT" \
      "a:" "veldin a:\\ /lsC:\\WORK\\FILES.LST" "call level C:\\WORK\\LEVEL.TXT"
    expect_level CHK1.TXT 0
    expect_level CHK2.TXT 101
    expect_level LEVEL.TXT 243
    [ "$(wc -l <"$work/c/WORK/FILES.LST")" -lt "$FILES" ] || fail "the listing did not fill the floppy"
    ;;

  full_floppy_one_dir)
    # The same full floppy for a run of one directory (/rs-): the disk
    # fills during the first and only report, so the listing holds no
    # closing line at all, and that is no sign of a DOS's own CHKDSK.
    make_floppy
    data small 3000
    data large 20000
    # Each large file fills the gap a deleted small one left, and goes on
    # behind the small one that stayed.
    for i in 1 2 3 4 5 6 7 8; do
      mcopy -i "$FD" "$work/small" "::/GAP$i.DAT"
      mcopy -i "$FD" "$work/small" "::/KEPT$i.DAT"
      mdel -i "$FD" "::/GAP$i.DAT"
      mcopy -i "$FD" "$work/large" "::/LARGE$i.DAT"
    done
    expected_lines "$FD" A .
    [ "$FILES" -ge 3 ] || fail "the floppy holds only $FILES fragmented files"
    free_bytes() { mdir -i "$FD" ::/ | grep 'bytes free' | tr -cd '0-9'; }
    data filler $(($(free_bytes) - 1024))
    mcopy -i "$FD" "$work/filler" ::/FILLER.DAT
    [ "$(free_bytes)" = 1024 ] || fail "the floppy has $(free_bytes) bytes free, not 1024"
    dosbox_run "a:" "veldin a:\\ /rs- /lsC:\\WORK\\FILES.LST" "call level C:\\WORK\\LEVEL.TXT"
    [ "$(wc -l <"$work/c/WORK/FILES.LST")" -lt "$FILES" ] || fail "the listing did not fill the floppy"
    expect_level LEVEL.TXT 243
    ;;

  *)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
