#!/usr/bin/env python3
"""The Python module's speed, measured against its peers in one run.

1. meridel.info over every corpus file in this process, against `exiftool -j -n` over the same
   files in one process and against the pure-Python EXIF readers Debian ships (python3-exif,
   whose module is exifread, and python3-piexif), each where installed.
2. The module's overhead over the C++ tool per file: `meridel info --json -j 1` over the same
   files (repeated, so the tool's start-up is spread thin) against meridel.info.
3. meridel.dask.info on a distributed LocalCluster with 1, 2 and 4 worker processes (one thread
   each) over the corpus linked many times into a temporary folder: files per second with the
   reports returned to the client, and counted on the workers (no transfer).

Usage (a release build is best: cmake --preset release && cmake --build --preset release):

    python3 bench/python_bench.py [--build build/release] [--rounds 5] [--copies 100]
"""

from __future__ import annotations

import argparse
import importlib
import logging
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]


def parse_args() -> argparse.Namespace:
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    default_build = SOURCE / "build" / "release"
    if not (default_build / "python" / "meridel").is_dir():
        default_build = SOURCE / "build" / "default"
    p.add_argument("--build", type=Path, default=default_build, help="the CMake build folder")
    p.add_argument("--corpus", type=Path, default=SOURCE.parent / "shared" / "corpus")
    p.add_argument("--rounds", type=int, default=5, help="passes over the corpus per reader")
    p.add_argument("--copies", type=int, default=100, help="corpus copies for the Dask runs")
    p.add_argument("--workers", default="1,2,4", help="worker processes of the Dask runs")
    return p.parse_args()


def corpus_files(folder: Path) -> list[str]:
    skip = {".md", ".tsv", ".txt"}
    return [str(p) for p in sorted(folder.iterdir()) if p.is_file() and p.suffix.lower() not in skip]


def best_of(rounds: int, fn) -> float:
    """The fastest of several runs (the least disturbed by other work on the machine)."""
    times = []
    for _ in range(rounds):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def meridel_pass(meridel, files: list[str]) -> int:
    read = 0
    for path in files:
        try:
            meridel.info(path)
            read += 1
        except meridel.Error:
            pass
    return read


def _row(meridel, path):
    try:
        return meridel.info(path)
    except meridel.Error:
        return None


def exiftool_pass(files: list[str]) -> int:
    proc = subprocess.run(["exiftool", "-j", "-n", "-q", "-q", *files], capture_output=True)
    return proc.stdout.count(b'"SourceFile"')


def exifread_pass(exifread, files: list[str]) -> int:
    read = 0
    for path in files:
        try:
            with open(path, "rb") as f:
                if exifread.process_file(f):
                    read += 1
        except Exception:  # a reader of a few formats fails on the rest
            pass
    return read


def piexif_pass(piexif, files: list[str]) -> int:
    read = 0
    for path in files:
        try:
            if any(piexif.load(path).get(k) for k in ("0th", "Exif", "GPS")):
                read += 1
        except Exception:
            pass
    return read


def tool_pass(tool: Path, files: list[str], repeat: int) -> None:
    subprocess.run(
        [str(tool), "info", "--json", "--quiet", "-j", "1", *(files * repeat)],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
        check=False,
    )


def dask_runs(meridel, files: list[str], copies: int, workers: list[int]) -> list[tuple]:
    import dask.bag as db
    import distributed

    import meridel.dask
    from meridel.dask import partition_size_for

    root = Path(tempfile.mkdtemp(prefix="meridel-bench-"))
    try:
        paths = []
        for i in range(copies):
            folder = root / f"copy{i:04d}"
            folder.mkdir()
            for path in files:
                link = folder / Path(path).name
                link.symlink_to(path)
                paths.append(str(link))
        rows = []
        for n in workers:
            with distributed.LocalCluster(
                n_workers=n,
                threads_per_worker=1,
                processes=True,
                dashboard_address=None,
                host="127.0.0.1",
                silence_logs=40,
            ) as cluster, distributed.Client(cluster) as client:
                client.run(importlib.import_module, "meridel")  # warm the workers
                runs = iter(range(1_000_000))

                def fresh():
                    # Dask names tasks by their content, so a second run of the same bag could
                    # meet the first run's results still on the workers: salt each run's names.
                    salt = next(runs)
                    base = db.from_sequence(paths, partition_size=partition_size_for(len(paths)))
                    return meridel.dask.info(base.map(lambda p, salt: p, salt=salt))

                def timed(run):
                    start = time.perf_counter()
                    run()
                    return time.perf_counter() - start

                returned = min(timed(lambda: fresh().compute()) for _ in range(2))
                counted = min(
                    timed(lambda: fresh().map(lambda r: r["ok"]).sum().compute()) for _ in range(2)
                )
                rows.append((n, len(paths) / returned, len(paths) / counted))
        return rows
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main() -> int:
    args = parse_args()
    logging.getLogger("exifread").setLevel(logging.CRITICAL)  # it logs every odd file
    sys.path.insert(0, str(args.build / "python"))
    import meridel

    files = corpus_files(args.corpus)
    if not files:
        print(f"no corpus at {args.corpus}", file=sys.stderr)
        return 2
    n = len(files)
    print(f"{n} corpus files, {args.rounds} rounds each, module from {args.build}")

    results = []  # (reader, seconds per pass, files it read something from)
    t = best_of(args.rounds, lambda: meridel_pass(meridel, files))
    results.append(("meridel.info (this process)", t, meridel_pass(meridel, files)))
    if shutil.which("exiftool"):
        t = best_of(args.rounds, lambda: exiftool_pass(files))
        results.append(("exiftool -j -n (one process)", t, exiftool_pass(files)))
    for module, label, run in (
        ("exifread", "exifread (python3-exif)", exifread_pass),
        ("piexif", "piexif (python3-piexif)", piexif_pass),
    ):
        try:
            reader = importlib.import_module(module)
        except ImportError:
            print(f"{label}: not installed (apt-get install python3-{module})")
            continue
        t = best_of(args.rounds, lambda: run(reader, files))
        results.append((label, t, run(reader, files)))

    # The library runs without the GIL: a thread pool in the same process.
    from concurrent.futures import ThreadPoolExecutor

    for threads in (4,):
        with ThreadPoolExecutor(threads) as pool:
            def threaded():
                list(pool.map(lambda p: _row(meridel, p), files * threads))

            t = best_of(args.rounds, threaded) / threads
        results.append((f"meridel.info, {threads} threads", t, n))

    base = results[0][1]
    print()
    print(f"| reader | ms per file | files read | time relative to meridel.info |")
    print(f"|---|---|---|---|")
    for label, t, read in results:
        print(f"| {label} | {1000 * t / n:.3f} | {read}/{n} | {t / base:.2f} |")

    tool = args.build / "tools" / "meridel"
    if tool.exists():
        repeat = 10
        tool_t = best_of(args.rounds, lambda: tool_pass(tool, files, repeat)) / repeat
        module_t = best_of(args.rounds, lambda: [meridel_pass(meridel, files) for _ in range(repeat)])
        module_t /= repeat
        print()
        print("| per file | C++ tool (info --json -j 1) | meridel.info | module overhead |")
        print("|---|---|---|---|")
        print(
            f"| ms | {1000 * tool_t / n:.3f} | {1000 * module_t / n:.3f} | "
            f"{1000 * (module_t - tool_t) / n:+.3f} ms ({module_t / tool_t:.2f}x) |"
        )

    workers = [int(w) for w in args.workers.split(",") if w]
    try:
        rows = dask_runs(meridel, files, args.copies, workers)
    except ImportError:
        print("dask/distributed not installed: no cluster figures")
        return 0
    print()
    print(f"Dask, {args.copies * n} files (the corpus linked {args.copies} times)")
    print("| worker processes | files/s, reports returned | scaling | files/s, counted on workers | scaling |")
    print("|---|---|---|---|---|")
    for w, returned, counted in rows:
        print(
            f"| {w} | {returned:.0f} | {returned / rows[0][1]:.2f} | {counted:.0f} | "
            f"{counted / rows[0][2]:.2f} |"
        )
    return 0


if __name__ == "__main__":
    sys.exit(main())
