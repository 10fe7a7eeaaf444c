#!/usr/bin/env python3
"""VELDIN against the strongest rivals and against the floor of the job.

Builds four tree shapes (each with a few genuinely fragmented files) and a
copy of a system tree (tree e, /usr/share by default: a real tree that
repeats on any machine with the same system, with a few fragmented files
added), then times, on each tree, in one run:

  veldin     a complete VELDIN run from inside the tree, on a pseudo-terminal
  seq        the same with VELDIN_SEQUENTIAL=1
  filefrag   find . -type f -exec filefrag {} +
  xargs      find . -type f -print0 | xargs -0 -P<cores> -n 256 filefrag
  floor      bench/floor.cpp: getdents64 and FIEMAP on one thread per core
  veldin@1   veldin pinned to one CPU (taskset -c N)
  filefrag@1 filefrag pinned to the same CPU

Every contestant runs once untimed to warm the caches (that run's answers
are the ones compared), then ROUNDS paired rounds follow, each running every
contestant once, in turn forwards and backwards. The tables show medians of
the rounds: the wall times, the CPU times (user + system of the whole
process tree, from wait4), the ratios beside their targets, and the peak
memory of each of VELDIN's programs. The rivals write to /dev/null.

The answers must agree: VELDIN's fragmented files (its count, and the files
of its host list) against filefrag's files of more than one extent, and the
floor's count. The xargs rival is the same filefrag, whose parallel outputs
interleave mid-line, so its answer is not compared.

Usage: bench/vs_filefrag.py [BIN_DIR] [--rounds N] [--only LETTERS]
                            [--system-tree DIR] [--cpu N] [--keep]
Trees are made beside BIN_DIR (the build tree, not a tmpfs /tmp), since the
checker needs extent maps; the script refuses a file system without them.
"""
import argparse
import os
import pty
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))

SHAPES = [
    # letter, label, directories, files per directory (0, 0: the system tree)
    ("a", "200 dirs x 100 files", 200, 100),
    ("b", "2,000 dirs x 10 files", 2000, 10),
    ("c", "20,000 dirs x 1 file", 20000, 1),
    ("d", "1 dir x 20,000 files", 1, 20000),
    ("e", "system-tree copy", 0, 0),
]
FRAGMENTED_PER_TREE = 6

# The targets: VELDIN's time over the rival's, the floor's, filefrag's on one
# core, and its CPU time over filefrag's, each at most the figure given.
TARGET_VS_XARGS = {t: 0.7 for t in "abcde"}
TARGET_VS_FLOOR = {"a": 3.0, "b": 3.5, "c": 4.5, "d": 1.5, "e": 3.0}
TARGET_ONE_CORE = {"a": 0.5, "b": 0.5, "c": 0.9, "d": 0.5, "e": 0.7}
TARGET_CPU = {t: 1.0 for t in "abcde"}
TARGET_PEAK_KIB = 16 * 1024


# --- trees -------------------------------------------------------------------

def make_tree(root, dirs, files):
    """dirs directories (in a two-level layout) of `files` small files each."""
    os.makedirs(root)
    per_group = 100
    leaves = []
    if dirs == 1:
        leaves.append(root)
    else:
        for i in range(dirs - 1):   # the root counts as one directory
            leaf = os.path.join(root, f"g{i // per_group}", f"d{i}")
            os.makedirs(leaf, exist_ok=True)
            leaves.append(leaf)
    for n, leaf in enumerate(leaves):
        for j in range(files):
            with open(os.path.join(leaf, f"f{j}.txt"), "w") as f:
                f.write(f"{n} {j}\n")
    fragment(leaves)


def copy_system_tree(root, source):
    """Tree e: a system tree copied as it is, links as links, onto the
    benchmark's file system, so that the user's own /usr is not what is
    timed; a few fragmented files are added to its directories."""
    os.makedirs(root)
    subprocess.run(["cp", "-a", source, root], stderr=subprocess.DEVNULL, check=False)
    leaves = sorted(d for d, _, _ in os.walk(root))
    fragment(leaves)


def fragment(leaves):
    """A few files written in interleaved, synced chunks so they lie in pieces."""
    step = max(1, len(leaves) // FRAGMENTED_PER_TREE)
    paths = [os.path.join(leaves[k * step % len(leaves)], f"bench-frag{k}.dat")
             for k in range(FRAGMENTED_PER_TREE)]
    handles = [open(p, "wb") for p in paths]
    for _ in range(6):
        for h in handles:
            h.write(os.urandom(32768))
            h.flush()
            os.fsync(h.fileno())
    for h in handles:
        h.close()
    os.sync()


def count_entries(tree):
    dirs = files = 0
    for _, _, names in os.walk(tree):
        dirs += 1
        files += len(names)
    return dirs, files


# --- running -----------------------------------------------------------------

class Run:
    """One contestant's run: wall seconds, CPU seconds of its whole process
    tree, its exit status and, where asked for, its output."""

    def __init__(self, wall, status, usage, output=b""):
        self.wall = wall
        self.cpu = usage.ru_utime + usage.ru_stime
        self.status = status
        self.output = output


def run_on_pty(argv, cwd, env=None):
    """Runs argv with a fresh pseudo-terminal as stdin/stdout/stderr, as a
    user at a terminal would, and keeps what it wrote."""
    master, slave = pty.openpty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True, env=env)
    os.close(slave)
    output = []
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                break
            if not chunk:
                break
            output.append(chunk)
        elif proc.poll() is not None:
            break
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    os.close(master)
    return Run(elapsed, os.waitstatus_to_exitcode(status), usage, b"".join(output))


def run_quiet(argv, cwd):
    """Runs argv with its standard output kept (the floor's one line, or
    nothing where the command sends it elsewhere)."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    output = proc.stdout.read()
    proc.stdout.close()
    _, status, usage = os.wait4(proc.pid, 0)
    return Run(time.perf_counter() - start, os.waitstatus_to_exitcode(status), usage, output)


def filefrag_shell(into):
    return ["sh", "-c", f"find . -type f -exec filefrag {{}} + > '{into}'"]


def xargs_shell(cores, into):
    return ["sh", "-c",
            f"find . -type f -print0 | xargs -0 -P{cores} -n 256 filefrag > '{into}'"]


def contestants(bin_dir, floor, cores, cpu, sequential_env):
    """name -> function(tree, output file) -> Run."""
    veldin = os.path.join(bin_dir, "veldin")
    pin = ["taskset", "-c", str(cpu)]
    return {
        "veldin": lambda t, o: run_on_pty([veldin], t),
        "seq": lambda t, o: run_on_pty([veldin], t, sequential_env),
        "filefrag": lambda t, o: run_quiet(filefrag_shell(o), t),
        "xargs": lambda t, o: run_quiet(xargs_shell(cores, o), t),
        "floor": lambda t, o: run_quiet([floor, ".", str(cores)], t),
        "veldin@1": lambda t, o: run_on_pty(pin + [veldin], t),
        "filefrag@1": lambda t, o: run_quiet(pin + filefrag_shell(o), t),
    }


# --- answers -----------------------------------------------------------------

VELDIN_FILES = re.compile(rb"fragmentation file\s+count = (\d+)")
VELDIN_BLOCKS = re.compile(rb"fragmentation block count = (\d+)")
FILEFRAG_LINE = re.compile(r"^(.*): (\d+) extents? found$")
FLOOR_LINE = re.compile(rb"fragmented=(\d+) pieces=(\d+) errors=(\d+)")


def veldin_answer(run):
    """(fragmented files, their pieces) from VELDIN's totals, or None."""
    files = VELDIN_FILES.search(run.output)
    blocks = VELDIN_BLOCKS.search(run.output)
    if not files or not blocks:
        return None
    return int(files.group(1)), int(blocks.group(1))


def filefrag_answer(path, tree):
    """{host path: extents} of filefrag's files of more than one extent."""
    found = {}
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        for line in f:
            m = FILEFRAG_LINE.match(line.rstrip("\n"))
            if m and int(m.group(2)) > 1:
                found[os.path.normpath(os.path.join(tree, m.group(1)))] = int(m.group(2))
    return found


def floor_answer(run):
    m = FLOOR_LINE.search(run.output)
    return (int(m.group(1)), int(m.group(2)), int(m.group(3))) if m else None


def host_list(bin_dir, tree, scratch):
    """The host paths of the files VELDIN names fragmented (its --host-list)."""
    listed = os.path.join(scratch, "host.lst")
    run_on_pty([os.path.join(bin_dir, "veldin"), f"--host-list={listed}"], tree)
    with open(listed, "rb") as f:
        names = [n for n in f.read().split(b"\0") if n]
    os.remove(listed)
    return {os.path.normpath(os.path.join(tree, os.fsdecode(n))) for n in names}


def check_answers(letter, tree, warm, veldin_counts, listed, scratch):
    """Lines saying whether VELDIN, filefrag and the floor agree."""
    frag = filefrag_answer(os.path.join(scratch, "filefrag.out"), tree)
    ff_files, ff_pieces = len(frag), sum(frag.values())
    floor = floor_answer(warm["floor"])
    lines = []
    ok = True
    for name in ("veldin", "seq", "veldin@1"):
        answers = veldin_counts[name]
        if answers != {(ff_files, ff_pieces)}:
            ok = False
            lines.append(f"  {letter}: {name} counted {sorted(answers, key=str)} (files, pieces); "
                         f"filefrag {ff_files} files of {ff_pieces} extents")
    if listed != set(frag):
        ok = False
        for p in sorted(listed - set(frag))[:5]:
            lines.append(f"  {letter}: VELDIN alone names {p}")
        for p in sorted(set(frag) - listed)[:5]:
            lines.append(f"  {letter}: filefrag alone: {p} ({frag[p]} extents)")
    if floor is None or floor[:2] != (ff_files, ff_pieces) or floor[2]:
        ok = False
        lines.append(f"  {letter}: floor {floor} (fragmented, pieces, errors); "
                     f"filefrag {ff_files} files of {ff_pieces} extents")
    statuses = veldin_counts["statuses"]
    expected_status = min(ff_files, 200) if ff_pieces <= 200 else 200
    if statuses != {expected_status}:
        ok = False
        lines.append(f"  {letter}: VELDIN's exit statuses {sorted(statuses)}, "
                     f"its count gives {expected_status}")
    head = (f"  {letter}: answers agree: {ff_files} fragmented files, {ff_pieces} pieces"
            if ok else f"  {letter}: ANSWERS DIFFER")
    return ok, [head] + lines


# --- memory ------------------------------------------------------------------

def peak_kib(argv, cwd, on_pty):
    """Peak resident set of argv (and the children it waits for), through GNU
    time: a child forked from this Python process would carry its size."""
    report = os.path.join(cwd, "bench.rss")
    wrapped = ["/usr/bin/time", "-f", "%M", "-o", report] + argv
    if on_pty:
        run_on_pty(wrapped, cwd)
    else:
        run_quiet(wrapped, cwd)
    with open(report) as f:
        kib = int(f.read().split()[-1])
    os.remove(report)
    return kib


def peak_memory(bin_dir, tree):
    """Peak resident set (KiB) of each program, each in a run of its own over
    the same tree: VELDIN with its verify run (/ck-: no interpreter), the
    interpreter running the command file (its checks included), one checker
    over the tree's biggest directory, and a whole run (the largest of the
    three programs)."""
    veldin = os.path.join(bin_dir, "veldin")
    keep = os.path.join(tree, "bench.bat")
    walk_kib = peak_kib([veldin, "/ck-", "/fobench.bat"], tree, True)
    interpreter_kib = peak_kib([os.path.join(bin_dir, "cmdproc"), "/c", "bench.bat"], tree, True)
    os.remove(keep)
    biggest = max((len(files), d) for d, _, files in os.walk(tree))[1]
    target = "C:" + biggest.replace("/", "\\") + "\\*.*"
    checker_kib = peak_kib([os.path.join(bin_dir, "chkdsk.com"), target], tree, False)
    whole_kib = peak_kib([veldin], tree, True)
    for name in os.listdir(tree):
        if name.lower().endswith(".chk"):
            os.remove(os.path.join(tree, name))
    return walk_kib, interpreter_kib, checker_kib, whole_kib


# --- the tables --------------------------------------------------------------

def cell(ratio, target):
    return f"{ratio:5.3f} <={target:<4} {'met' if ratio <= target else 'NOT'}"


def print_tables(results, order):
    print()
    print("wall seconds, medians")
    print(f"{'tree':26}" + "".join(f"{n:>11}" for n in order))
    for letter, label, r in results:
        print(f"{letter} {label:24}" + "".join(f"{r['wall'][n]:11.3f}" for n in order))
    print()
    print("CPU seconds (user+system, all processes and threads), medians")
    print(f"{'tree':26}" + "".join(f"{n:>11}" for n in order))
    for letter, label, r in results:
        print(f"{letter} {label:24}" + "".join(f"{r['cpu'][n]:11.3f}" for n in order))
    print()
    print("ratios of medians against their targets")
    heads = ["VELDIN / xargs", "VELDIN / floor", "1 core V / filefrag", "CPU V / filefrag"]
    print(f"{'tree':26}" + "".join(f"{h:>22}" for h in heads) + f"{'seq / xargs':>13}")
    met = missed = 0
    for letter, label, r in results:
        w, c = r["wall"], r["cpu"]
        pairs = [(w["veldin"] / w["xargs"], TARGET_VS_XARGS[letter]),
                 (w["veldin"] / w["floor"], TARGET_VS_FLOOR[letter]),
                 (w["veldin@1"] / w["filefrag@1"], TARGET_ONE_CORE[letter]),
                 (c["veldin"] / c["filefrag"], TARGET_CPU[letter])]
        for ratio, target in pairs:
            met, missed = (met + 1, missed) if ratio <= target else (met, missed + 1)
        print(f"{letter} {label:24}" + "".join(f"{cell(*p):>22}" for p in pairs)
              + f"{w['seq'] / w['xargs']:13.2f}")
    print(f"targets met: {met} of {met + missed}")


def print_memory(memory):
    print()
    print(f"peak memory, KiB (target: each program under {TARGET_PEAK_KIB})")
    print(f"{'tree':26}{'veldin+verify':>14}{'cmdproc':>10}{'chkdsk.com':>11}{'whole run':>10}")
    for letter, label, kib in memory:
        marks = "met" if max(kib) < TARGET_PEAK_KIB else "NOT"
        print(f"{letter} {label:24}" + "".join(f"{k:>{w}}" for k, w in zip(kib, (14, 10, 11, 10)))
              + f"  {marks}")


# --- main --------------------------------------------------------------------

def build_floor(scratch):
    floor = os.path.join(scratch, "floor")
    subprocess.run(["g++", "-O2", "-pthread", "-o", floor, os.path.join(HERE, "floor.cpp")],
                   check=True)
    return floor


def has_extent_maps(floor, scratch):
    """Whether the scratch directory's file system answers FIEMAP."""
    probe = os.path.join(scratch, "probe")
    os.makedirs(probe)
    with open(os.path.join(probe, "probe.dat"), "wb") as f:
        f.write(os.urandom(65536))
        os.fsync(f.fileno())
    answer = floor_answer(run_quiet([floor, probe, "1"], scratch))
    shutil.rmtree(probe)
    return answer is not None and answer[2] == 0


def bench_tree(letter, tree, runners, rounds, scratch, bin_dir):
    """Warm-up, the answers, and the medians of `rounds` paired rounds."""
    sink = os.path.join(scratch, "filefrag.out")
    warm = {name: run(tree, sink if name == "filefrag" else os.devnull)
            for name, run in runners.items()}
    counts = {name: {veldin_answer(warm[name])} for name in ("veldin", "seq", "veldin@1")}
    counts["statuses"] = {warm[n].status for n in ("veldin", "seq", "veldin@1")}
    listed = host_list(bin_dir, tree, scratch)
    walls = {name: [] for name in runners}
    cpus = {name: [] for name in runners}
    names = list(runners)
    for i in range(rounds):
        for name in (names if i % 2 == 0 else names[::-1]):
            run = runners[name](tree, os.devnull)
            walls[name].append(run.wall)
            cpus[name].append(run.cpu)
            if name in counts:
                counts[name].add(veldin_answer(run))
                counts["statuses"].add(run.status)
    ok, lines = check_answers(letter, tree, warm, counts, listed, scratch)
    os.remove(sink)
    return ok, lines, {"wall": {n: statistics.median(v) for n, v in walls.items()},
                       "cpu": {n: statistics.median(v) for n, v in cpus.items()}}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default="build/bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    parser.add_argument("--only", default="abcde", help="letters of the trees to run, e.g. ac")
    parser.add_argument("--system-tree", default="/usr/share", help="the tree copied as e")
    parser.add_argument("--cpu", type=int, default=None,
                        help="the CPU of the one-core runs (default: the last one allowed)")
    args = parser.parse_args()
    if args.rounds < 1:
        sys.exit("--rounds: at least one round")
    bin_dir = os.path.abspath(args.bin_dir)
    for tool in ("/usr/bin/time", "taskset", "g++", "filefrag"):
        if shutil.which(tool) is None and shutil.which(tool, path="/usr/sbin:/sbin") is None:
            sys.exit(f"{tool} is not installed (time, util-linux, g++, e2fsprogs)")
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    allowed = sorted(os.sched_getaffinity(0))
    cores = len(allowed)
    cpu = args.cpu if args.cpu is not None else allowed[-1]
    sequential_env = dict(os.environ, VELDIN_SEQUENTIAL="1")
    base = tempfile.mkdtemp(prefix="veldin-bench-", dir=os.path.dirname(bin_dir))
    started = time.perf_counter()
    try:
        floor = build_floor(base)
        if not has_extent_maps(floor, base):
            sys.exit(f"{base}: this file system gives no extent maps (tmpfs?); "
                     "put the build tree on ext4, xfs or btrfs")
        runners = contestants(bin_dir, floor, cores, cpu, sequential_env)
        load = os.getloadavg()
        print(f"{cores} cores allowed, rivals on {cores}, one-core runs on CPU {cpu}; "
              f"load {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}; {args.rounds} paired rounds "
              f"after one warm-up each; trees in {base}")
        results, memory, agree = [], [], []
        all_ok = True
        for letter, label, dirs, files in SHAPES:
            if letter not in args.only:
                continue
            tree = os.path.join(base, letter)
            made = time.perf_counter()
            if dirs == 0:
                copy_system_tree(tree, args.system_tree)
                label = f"copy of {args.system_tree}"
            else:
                make_tree(tree, dirs, files)
            n_dirs, n_files = count_entries(tree)
            print(f"tree {letter}: {label}: {n_dirs} directories, {n_files} entries "
                  f"(made in {time.perf_counter() - made:.1f} s)", flush=True)
            ok, lines, medians = bench_tree(letter, tree, runners, args.rounds, base, bin_dir)
            all_ok = all_ok and ok
            agree += lines
            results.append((letter, label, medians))
            memory.append((letter, label, peak_memory(bin_dir, tree)))
            if not args.keep:
                shutil.rmtree(tree, ignore_errors=True)
        print_tables(results, list(runners))
        print_memory(memory)
        print()
        print("answers (VELDIN's count and host list, filefrag's files of more than one "
              "extent, the floor's count):")
        print("\n".join(agree))
        print(f"all answers agree: {'yes' if all_ok else 'NO'}; "
              f"whole run {time.perf_counter() - started:.0f} s")
    finally:
        if args.keep:
            print(f"trees kept in {base}")
        else:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
