#!/usr/bin/env python3
"""VELDIN against `find DIR -type f -exec filefrag {} +`, side by side.

Builds four tree shapes (each with a few genuinely fragmented files) and a
copy of the system's /usr/share and /usr/lib (tree e, a real tree that
repeats on any machine with the same system), warms
the page cache, then runs a complete VELDIN run (on a pseudo-terminal, from
inside the tree) and the filefrag command alternately, ROUNDS times each.
Prints each tree's two medians and their ratio, then the peak memory of each
program at 200 and at 20,000 directories.

Usage: bench/vs_filefrag.py [BIN_DIR] [--rounds N] [--only LETTERS] [--keep]
Trees are made under the build tree's file system (not a tmpfs /tmp), since
the checker needs extent maps.
"""
import argparse
import os
import pty
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SHAPES = [
    # name, directories, files per directory
    ("a: 200 dirs x 100 files", 200, 100),
    ("b: 2,000 dirs x 10 files", 2000, 10),
    ("c: 20,000 dirs x 1 file", 20000, 1),
    ("d: 1 dir x 20,000 files", 1, 20000),
    ("e: /usr/share + /usr/lib", 0, 0),
]
SYSTEM_TREES = ["/usr/share", "/usr/lib"]
FRAGMENTED_PER_TREE = 6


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
    fragment(root, leaves)


def copy_system_trees(root):
    """Tree e: the system trees copied as they are, links as links, onto the
    benchmark's file system, so that the user's own /usr is not what is timed."""
    os.makedirs(root)
    for source in SYSTEM_TREES:
        subprocess.run(["cp", "-a", source, root], stderr=subprocess.DEVNULL, check=False)
    os.sync()


def fragment(root, leaves):
    """A few files written in interleaved, synced chunks so they lie in pieces."""
    step = max(1, len(leaves) // FRAGMENTED_PER_TREE)
    paths = [os.path.join(leaves[i], "frag.dat") for i in range(0, len(leaves), step)]
    paths = paths[:FRAGMENTED_PER_TREE]
    handles = [open(p, "wb") for p in paths]
    for _ in range(6):
        for h in handles:
            h.write(os.urandom(32768))
            h.flush()
            os.fsync(h.fileno())
    for h in handles:
        h.close()
    os.sync()


def run_on_pty(argv, cwd):
    """Runs argv with a fresh pseudo-terminal as stdin/stdout/stderr; returns
    (seconds, exit status, rusage of the child and its descendants)."""
    master, slave = pty.openpty()
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=slave, stdout=slave, stderr=slave,
                            start_new_session=True)
    os.close(slave)
    while True:
        ready, _, _ = select.select([master], [], [], 0.5)
        if ready:
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break
        elif proc.poll() is not None:
            break
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    os.close(master)
    return elapsed, os.waitstatus_to_exitcode(status), usage


def run_quiet(argv, cwd):
    start = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, os.waitstatus_to_exitcode(status), usage


def filefrag_command(tree):
    return ["sh", "-c", f"find '{tree}' -type f -exec filefrag {{}} + > /dev/null"]


def warm(tree):
    run_quiet(filefrag_command(tree), tree)
    run_quiet(["find", tree, "-ls"], tree)


def compare(bin_dir, tree, rounds):
    veldin = os.path.join(bin_dir, "veldin")
    ours, theirs = [], []
    statuses = set()
    for _ in range(rounds):
        seconds, status, _ = run_on_pty([veldin], tree)
        ours.append(seconds)
        statuses.add(status)
        seconds, _, _ = run_quiet(filefrag_command(tree), tree)
        theirs.append(seconds)
    return statistics.median(ours), statistics.median(theirs), statuses


def peak_kib(run, argv, cwd):
    """Peak resident set of argv (and the children it waits for), through GNU
    time: a child forked from this Python process would carry its size."""
    report = os.path.join(cwd, "bench.rss")
    run(["/usr/bin/time", "-f", "%M", "-o", report] + argv, cwd)
    with open(report) as f:
        kib = int(f.read().split()[-1])
    os.remove(report)
    return kib


def peak_memory(bin_dir, tree):
    """Peak resident set (KiB) of VELDIN, the interpreter and the checker, each
    measured in a run of its own over the same tree."""
    veldin = os.path.join(bin_dir, "veldin")
    keep = os.path.join(tree, "bench.bat")
    if os.path.exists(keep):
        os.remove(keep)
    # VELDIN's own walk and command file; /ck- runs no interpreter, and the
    # verify run's checker is small beside it.
    walk_kib = peak_kib(run_on_pty, [veldin, "/ck-", "/fobench.bat"], tree)
    # The interpreter running the command file (its checker included, where
    # the interpreter runs it in its own process).
    cmdproc = os.path.join(bin_dir, "cmdproc")
    interpreter_kib = peak_kib(run_on_pty, [cmdproc, "/c", "bench.bat"], tree)
    # One checker run over the biggest directory of the tree.
    biggest = max((len(files), d) for d, _, files in os.walk(tree))[1]
    chkdsk = os.path.join(bin_dir, "chkdsk.com")
    target = "C:" + biggest.replace("/", "\\") + "\\*.*"
    checker_kib = peak_kib(run_quiet, [chkdsk, target], tree)
    os.remove(keep)
    for name in os.listdir(tree):
        if name.lower().endswith(".chk"):
            os.remove(os.path.join(tree, name))
    return walk_kib, interpreter_kib, checker_kib


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default="build/bin")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--keep", action="store_true", help="keep the trees")
    parser.add_argument("--only", default="", help="letters of the shapes to run, e.g. ac")
    args = parser.parse_args()
    bin_dir = os.path.abspath(args.bin_dir)
    if not os.path.exists("/usr/bin/time"):
        sys.exit("GNU time is not installed (apt-get install time)")
    if shutil.which("filefrag") is None and not os.path.exists("/usr/sbin/filefrag"):
        sys.exit("filefrag is not installed (apt-get install e2fsprogs)")
    os.environ["PATH"] = os.environ.get("PATH", "") + ":/usr/sbin:/sbin"
    base = tempfile.mkdtemp(prefix="veldin-bench-", dir=os.path.dirname(bin_dir))
    try:
        print(f"{'tree':28} {'VELDIN s':>9} {'filefrag s':>10} {'ratio':>6}  exit")
        trees = {}
        for name, dirs, files in SHAPES:
            if args.only and name[0] not in args.only:
                continue
            tree = os.path.join(base, name[0])
            if dirs == 0:
                copy_system_trees(tree)
            else:
                make_tree(tree, dirs, files)
            trees[name[0]] = tree
            warm(tree)
            ours, theirs, statuses = compare(bin_dir, tree, args.rounds)
            print(f"{name:28} {ours:9.3f} {theirs:10.3f} {ours / theirs:6.2f}  "
                  f"{','.join(str(s) for s in sorted(statuses))}", flush=True)
        print()
        print("peak memory, KiB     VELDIN  interpreter  checker")
        for letter, label in (("a", "200 directories"), ("c", "20,000 directories"), ("e", "tree e")):
            if letter in trees:
                walk, interp, check = peak_memory(bin_dir, trees[letter])
                print(f"{label:20} {walk:7} {interp:12} {check:8}")
    finally:
        if args.keep:
            print(f"trees kept in {base}")
        else:
            shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
